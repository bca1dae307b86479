/*
 * Keeps the listed rows as indices into the snapshot, so opening and searching copy no catalogue
 * rows. The constructor resolves column names to positions and runs the opening condition; search
 * replaces the index list and resets the current row, and cell and choose read through that list.
 * The base lists are kept between searches, so a condition runs over the table once.
 */
#include "lookups/lookup.h"

#include "core/text.h"

namespace lookups {

std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // Latin-1 capitals U+00C0..U+00DE (but U+00D7 ×) map 0x20 up.
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            // Ñ is C3 91 and becomes C3 B1: the lead byte stays and the second moves up 0x20.
            out += static_cast<char>(c);
            out += static_cast<char>(d >= 0x80 && d <= 0x9E && d != 0x97 ? d + 0x20 : d);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// view_ is built from env_, as the parameter has been moved from by then; this relies on env_
// being declared before view_.
Lookup::Lookup(const Member& member, Snapshot snapshot, Env env)
    : member_(&member), snap_(std::move(snapshot)), env_(std::move(env)), view_(member.view(env_)) {
    for (const Column& c : view_.columns) {
        std::vector<int> cols;
        for (const std::string& f : c.fields) cols.push_back(snap_.require(f));
        shown_.push_back(std::move(cols));
    }
    for (const std::string& f : member.codeSearch) code_.push_back(snap_.require(f));
    if (!member.descSearch.empty()) desc_ = snap_.require(member.descSearch);
    for (const std::string& f : member.reply) reply_.push_back(f.empty() ? -1 : snap_.require(f));

    listed_ = rowsPassing(member.opening);
    // One condition serves all three lists, so the opening rows seed both kinds of search.
    if (member.oneBase) emptyBase_ = textBase_ = listed_;
}

std::vector<uint32_t> Lookup::rowsPassing(const Condition& c) const {
    std::vector<uint32_t> rows;
    // A missing condition and a condition that yields no test both list every row.
    RowTest t = c ? c(snap_, env_) : RowTest();
    const size_t n = snap_.size();
    rows.reserve(n);
    for (size_t r = 0; r < n; ++r)
        if (!t || t(r)) rows.push_back(static_cast<uint32_t>(r));
    return rows;
}

std::string Lookup::cell(size_t row, size_t column) const {
    std::string scratch;
    std::string text = core::rtrim(snap_.decode(snap_.joined(listed_.at(row), shown_.at(column), scratch)));
    return view_.columns[column].lowerCase ? lower(text) : text;
}

bool Lookup::contains(uint32_t row, std::string_view text, std::string& scratch) const {
    // The code columns are searched as one text, so "0122" finds the row with 15, 01 and 22 across
    // the column borders.
    if (!code_.empty() && snap_.joined(row, code_, scratch).find(text) != std::string_view::npos) return true;
    return desc_ >= 0 && snap_.raw(row, desc_).find(text) != std::string_view::npos;
}

void Lookup::search(std::string_view typed) {
    cfilter_ = core::trim(boxText(typed));
    current_ = 0;
    // The mode cannot change while the modal window is open, so each list's condition
    // is evaluated once and a search only tests the text.
    if (cfilter_.empty()) {
        if (!emptyBase_) emptyBase_ = rowsPassing(member_->emptySearch);
        listed_ = *emptyBase_;
        return;
    }
    if (!textBase_) textBase_ = rowsPassing(member_->textSearch);
    listed_.clear();
    // Text the table's code page cannot hold is part of no stored value.
    auto text = snap_.encode(cfilter_);
    if (!text) return;
    std::string scratch;
    for (uint32_t r : *textBase_)
        if (contains(r, *text, scratch)) listed_.push_back(r);
}

void Lookup::setCurrent(size_t row) {
    // Ignoring a row past the end keeps current_ valid for choose.
    if (row < listed_.size()) current_ = row;
}

Reply Lookup::choose() const {
    if (listed_.empty() || !member_->returnsReply) return {};
    Reply reply;
    // A field of -1 comes back as an empty string so that the fields after it keep their places.
    for (int c : reply_) reply.push_back(c < 0 ? std::string() : snap_.text(listed_[current_], c));
    return reply;
}

std::string Lookup::boxText(std::string_view typed) { return core::boxText(typed, 12); }

}  // namespace lookups

/*
 * Loads the look-up tables and fits the shared record filter to attention rows, whose
 * establishment code is one character shorter than the master's. attentionFields tells RowFilter
 * which columns and tables to read, with qorEstablishment converting the scope's code.
 * AttentionSlots and blankBytes serve reading the code columns in place.
 */
#include "reports/qor_tables.h"

#include "dbf/field.h"
#include "dbf/table.h"

namespace reports {

bool isAttentionTable(std::string_view table) { return dbf::sameName(table, kAttentions); }

QorTables QorTables::load(const core::TableSet& tables) {
    QorTables q;
    allAtOnce({[&] { q.establec = RelatedTable::read(tables, "establec", "cod_estab"); },
               [&] { q.tablaups = RelatedTable::read(tables, "tablaups", "cod_servsa"); },
               [&] { q.tabetnia = RelatedTable::read(tables, "tabetnia", "cod_etni"); },
               [&] { q.mstrpers = RelatedTable::read(tables, "mstrpers", "plaza"); }});
    return q;
}

std::optional<std::string> qorEstablishment(std::string_view estcests) {
    while (!estcests.empty() && estcests.back() == ' ') estcests.remove_suffix(1);
    if (estcests.size() <= 9) return std::string(estcests);
    // "0000012345" becomes "000012345", while "1000012345" gives nothing and, as the scope's code,
    // matches no attention.
    if (estcests.size() == 10 && estcests[0] == '0') return std::string(estcests.substr(1));
    return std::nullopt;
}

// The result points into `rel` and `qor`, so both must outlive it and every RowFilter built from
// it.
FilterFields attentionFields(const Relations& rel, const QorTables& qor) {
    FilterFields f;
    f.areas = {&qor.establec, "cod_estab"};
    f.areaFields = {"cod_disa", "cod_red", "cod_mic", "cod_dpto", "cod_prov", "cod_dist"};
    f.estab = "cod_estab";
    f.estabCode = [](std::string_view estcests) { return qorEstablishment(estcests); };
    f.master = {&rel.kabmesta, "renipress"};
    f.servicio = "cod_servsa";
    // The default "codpsal" has to go: an empty name makes RowFilter report the criterion as
    // unsupported.
    f.personal.clear();
    f.financiador = "cod_fina";
    f.etnia = "cod_etni";
    return f;
}

AttentionSlots AttentionSlots::of(const dbf::Schema& s) {
    AttentionSlots a;
    for (int n = 1; n <= 6; ++n) {
        const std::string i = std::to_string(n);
        a.each[static_cast<size_t>(n - 1)] = {StoredText::of(s, "diagnost" + i), StoredText::of(s, "codigo" + i),
                                               StoredText::of(s, "labconf" + i)};
    }
    return a;
}

std::string_view blankBytes(const StoredText& c) {
    // Static storage keeps the returned view valid; it covers columns of up to 255 bytes.
    static const std::string blanks(255, ' ');
    return std::string_view(blanks).substr(0, static_cast<size_t>(c.length));
}

}  // namespace reports

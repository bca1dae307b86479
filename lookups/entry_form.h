// What the look-up procedures need of an open entry form. Fields are named by the
// record-table column they hold; "btnGuardar" names the save button.
#pragma once

#include <string>
#include <string_view>

#include "lookups/reply.h"

namespace lookups {

class EntryForm {
public:
    virtual ~EntryForm() = default;
    // A variable of the form's record buffer (`ccoddiag1`, `ecubig_resha`, ...).
    virtual void setBuffer(std::string_view variable, const std::string& value) = 0;
    // `cdesc_ubigeo`: the whole reply of the last district look-up.
    virtual void keepDistrictReply(const Reply& reply) = 0;
    virtual void writeField(std::string_view field, const std::string& value) = 0;
    // The field's own check, exactly as Enter pressed in it runs it.
    virtual void runCheck(std::string_view field) = 0;
    virtual bool isEnabled(std::string_view field) const = 0;
    virtual void setFocus(std::string_view field) = 0;
};

}  // namespace lookups

// The age-group sets "901" to "909" without their widgets: the sets window
// (`hetareox`), the bands of one set in the table `etareo` (`hetareo`) and the band
// editor (`hetareo1`), with the coded age limits they show and read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "core/tables.h"
#include "dbf/table.h"

namespace reports {

// The limit that follows a limit: 29 days is followed by one month, 11 months by one year.
int successor(int limit);
// A limit as the band grid shows it: the number two wide, a blank, the unit (" 5 D").
std::string gridLimit(int limit);
// A limit as the band editor writes it: the number two wide and the unit ("11M").
std::string editorLimit(int limit);
// What the band editor reads: digits and a last letter "D", "M" or "A"; nullopt otherwise.
std::optional<int> parseLimit(std::string_view text);

struct Band {
    size_t recno = 0;
    int cod = 0;              // `eta_cod`
    std::string desc, abrev;  // `eta_desc`, `eta_abrev`
    int ini = 0, fin = 0;     // `eta_ed_ini`, `eta_ed_fin`
};

// "Verificar": the message for a set's bands, the band the walk stopped at and whether
// it is "ESTA CORRECTO"; nothing for an empty set.
struct Verdict {
    std::string message;
    size_t band = 0;
    bool correct = false;
};
std::optional<Verdict> verificar(const std::vector<Band>& bands);

// The bands of one set, read and written at once through a handle of their own.
class BandSet {
public:
    // `set` is "901" to "909".
    BandSet(const core::TableSet& tables, std::string set);

    const std::string& set() const { return set_; }
    // The live bands of the set, in stored order.
    const std::vector<Band>& bands() const { return bands_; }

    // The grid's "Abreviado" column, written straight into the table.
    void setAbrev(size_t i, const std::string& text);
    // "Agregar": a band after the last one, starting where it ends.
    void agregar();
    // "Quitar": deletes a band and renumbers those stored after it.
    void quitar(size_t i);
    // The band editor's values into a band.
    void store(size_t i, const Band& b);

private:
    dbf::Table table_;
    std::string set_;
    std::vector<Band> bands_;

    void reload();
};

// The band editor's boxes for one band, and "Aceptar".
class BandEditor {
public:
    explicit BandEditor(const Band& b);

    std::string codigo, descripcion, abreviado, desde, hasta;

    enum class Box { Desde, Hasta };
    struct Refusal {
        std::string message;
        Box focus;
    };
    // The band with the boxes' values, or the refusal of the first limit that cannot be read.
    std::optional<Refusal> accept(Band& out) const;

private:
    Band band_;
};

// The sets window: nine choices, one ticked, and the names of sets 3 to 9.
class AgeGroupSets {
public:
    explicit AgeGroupSets(core::ReportSettings& vm);

    // Box n (1 to 9): its caption, whether it is ticked, whether its caption is bold.
    const std::string& caption(int n) const { return captions_[n - 1]; }
    bool ticked(int n) const;
    bool bold(int n) const { return bold_ == n; }

    // Clicking box n chooses set "90n".
    void click(int n);
    // Only sets 3 to 9 take a name of the user's.
    bool named(int n) const { return n >= 3 && n <= 9; }
    // What the name box of set n starts with.
    std::string nameBox(int n) const;
    // The name box of set n loses the focus with this text.
    void leaveName(int n, std::string_view text);
    // The argument of the band grid for box n: its digit, ";" and its caption.
    std::string bandsArgument(int n) const;

    // Closing: rebuilds `etareo.idx`; a chosen set without bands falls back to "901".
    void close(const core::TableSet& tables);

private:
    core::ReportSettings& vm_;
    std::string captions_[9];
    int bold_ = 0;
};

}  // namespace reports

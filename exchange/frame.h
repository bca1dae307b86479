// The window frame that the windows working on one month of records share (send,
// reception, quality control, trama import): the installation's configuration shown
// read-only, the processing year and month, the two folders a run works in, and the
// checks with which every run starts. Each window gives its parameters and its run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "dbf/table.h"
#include "shell/config_form.h"

namespace exchange {

// Where a folder box takes its folder from.
enum class FolderSource {
    DischargeOutput,   // cf_rutasae
    EmergencyOutput,   // cf_rutasa
    DischargeInput,    // cf_rutaine
    EmergencyInput,    // cf_rutain
    TramaDischarge,    // the discharge trama folder
    TramaEmergency,    // the emergency trama folder
};

struct FrameParams {
    std::string name;            // the window's name, e.g. "d_envio"
    std::string caption;
    std::string popup;           // the menu bar that opens the window and is off while it is open
    int bar = 0;
    std::string dischargeLabel = "Egresos:";
    FolderSource dischargeFolder = FolderSource::DischargeOutput;
    FolderSource emergencyFolder = FolderSource::EmergencyOutput;
    std::string picture;         // a file of the images folder; "" for none
    std::string action;          // the action button's caption
    bool refusesUnconfigured = false;    // opening: not without a configuration
    bool refusesEstablishment = false;   // opening: no run at installation level "1"
    bool salirClosesTables = false;      // "Salir" closes every open table first
};

const FrameParams& sendParams();
const FrameParams& receptionParams();
const FrameParams& qualityParams();
const FrameParams& importParams();

// What the frame gives a run.
struct Period {
    int n_periodo = 0;
    std::string c_mes;             // "01" to "12"
    std::string dischargeFolder;   // the folder box's text, trimmed, ending in "\"
    std::string emergencyFolder;
};

// A period's folder ("C:\\vak_app\\interfa\\egresos\\output\\") as a path on this
// machine, ending in "/".
std::string localFolder(const std::string& stored, const core::Folders& folders);

// How the start-of-run checks ended.
struct RunStart {
    bool tablesFound = false;   // false: a table was missing and its message shown
    bool periodOk = false;      // false: the year or the month message was shown
    Period period;
    // The run may go on: every table is there and the period is complete.
    bool ok() const { return tablesFound && periodOk; }
};

// The message of the establishment-level refusal.
extern const char* const kNoReceptionMessage;
// The message of a run that needs a configuration.
extern const char* const kNotConfiguredMessage;

class Frame {
public:
    Frame(core::Context& ctx, const FrameParams& params);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    core::Context& context() { return ctx_; }
    const FrameParams& params() const { return params_; }

    // Switches the window's menu bar: off while it is open, on again when it closes.
    std::function<void(bool on)> onMenuBar;
    // Whether another window may hold tables of the shared set: closing a window whose
    // "Salir" closes every open table then leaves them to that window.
    std::function<bool()> othersHoldTables;

    // The opening steps. False when the window must not open: its message has been
    // shown and its bar is on again.
    bool open();
    // Closing ("Salir" or the close box): the bar is on again, the configuration closed.
    void close();

    void setYear(int year);
    // Chooses a month row (0 for "01 Enero" to 11); -1 for none.
    void chooseMonth(int row);
    // Leaving the month list: false, after a transient message, while no month is chosen.
    bool leaveMonth();

    // The start of every run, with the tables the run needs in their order.
    RunStart startRun(const std::vector<std::string>& tables);
    // After a completed run: the year and the action button are off; another month
    // chosen turns the button on again.
    void finishRun();

    // The twelve rows of the month list.
    static const std::vector<std::string>& monthRows();

    // What the window shows.
    std::vector<shell::Choice> levels, disas, reds, micros, estabs;
    std::string level, levelDescription, disa, red, micro, estab;
    int year = 2015;
    int month = -1;
    std::string dischargeFolder = "C:\\vak_app\\interfa\\egresos\\output";
    std::string emergencyFolder = "C:\\vak_app\\interfa\\emergencia\\output";
    struct Enabled {
        bool year = true, month = true, action = true;   // the combos and folder boxes never are
    } enabled;

    // The run's period, as the last start of a run left it.
    int n_periodo = 0;
    std::string c_mes;

private:
    core::Context& ctx_;
    FrameParams params_;
    std::optional<dbf::Table> config_;   // held open for the window's life
    bool open_ = false;

    std::string folderOf(FolderSource s, const shell::ConfigForm& cf) const;
};

}  // namespace exchange

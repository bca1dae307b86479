// The monthly send: a month's discharges and emergency attentions (by discharge date)
// and the professionals of the installation's scope written as three exchange files
// named by the exchange unit code, with the send summary beside the discharge file.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"
#include "exchange/exchange_file.h"
#include "exchange/frame.h"

namespace exchange {

// What the installation's level and codes make of a send.
struct SendPlan {
    std::string unit;            // the exchange unit code; empty when nothing is sent
    std::string establishment;   // only this establishment's rows and professionals; "" for all
    std::string refusal;         // why this configuration cannot send; "" when it can
};

SendPlan sendPlan(const core::Session& s);

// One exchange file of a send.
struct SentFile {
    Kind kind;
    std::string name;   // without its folder
    size_t rows = 0;    // a file without rows is deleted again
};

struct SendResult {
    bool sent = false;        // false: refused, `message` says why; nothing was written
    std::string message;
    std::vector<SentFile> files;
};

// The summary's file name.
inline const char* const kSummaryName = "resumen_envio.txt";

// `resumen_envio`: counts the rows of a written exchange file (`file`, to be published
// as `fileName`) and keeps the send's summary text: the first file of a send (start 1)
// starts it anew; a file without rows gets no line (the send then removes that file).
// Returns the count.
size_t resumen_envio(const std::string& file, const std::string& fileName, std::string& summary, int start);

// The send of a month, without the window: its files and summary. They are written under
// temporary names and put in place together once all are written, replacing those of
// the send before (a kind without rows, and the summary of a send without any, are
// removed then): a send that fails or is stopped leaves the files of the send before.
SendResult sendMonth(core::Context& ctx, const Period& period);

// The run of "Generar" on the send window's frame.
void Generar(Frame& frame);

}  // namespace exchange

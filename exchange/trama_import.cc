#include "exchange/trama_import.h"

#include "core/text.h"

namespace exchange {

const char* const kImportLevelMessage = "Solo es posible realizar IMPORTACION de tramas en el Establecimiento. VERIFIQUE";

const std::vector<std::string>& importTables() {
    static const std::vector<std::string> tables = {"egresos_imp.dbf", "kabmesta.dbf", "medicos_imp.dbf",
                                                    "emergencias_imp.dbf"};
    return tables;
}

void Procesar(Frame& frame) {
    // The period messages do not stop the checks; a missing table or the level does.
    if (!frame.startRun(importTables()).tablesFound) return;
    if (!core::exactEquals(frame.context().session.g_s_ambito, "1")) frame.context().ui.status(kImportLevelMessage, 10000);
}

}  // namespace exchange

// The trama import window `d_importar`: its "Procesar" checks the period, the four
// tables the import needs and the installation level, in that order. The import
// itself is not part of the system: when every check passes nothing more happens.
#pragma once

#include <string>
#include <vector>

#include "exchange/frame.h"

namespace exchange {

// The tables "Procesar" looks for in the data folder, in the order it looks.
const std::vector<std::string>& importTables();
// The message of an installation that is not an establishment.
extern const char* const kImportLevelMessage;

// The click of "Procesar".
void Procesar(Frame& frame);

}  // namespace exchange

// The same way of starting LibreOffice for tests written in Python: takes its turn in
// the pool and retries only a soffice killed by a signal (workbook/tests/soffice.h).
// Usage: soffice_csv <filter> <output folder> <file>...
#include <iostream>

#include "workbook/tests/soffice.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "Uso: soffice_csv <filtro> <carpeta de salida> <archivo>...\n";
        return 2;
    }
    std::string output;
    if (soffice_test::convertToCsv({argv + 3, argv + argc}, argv[2], &output, argv[1])) return 0;
    std::cerr << output;
    return 1;
}

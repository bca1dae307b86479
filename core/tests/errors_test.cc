/*
 * Runs failing actions through guarded with scripted answers in place of a user. Each failure is
 * caught and shown in an "ari" box, and the answer decides what follows: Retry runs the action
 * again, Ignore makes guarded return false, and Abort leaves it as AbortProgram. The boxes are
 * recorded, so their text can be checked after the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/errors.h"
#include "core/scripted_dialogs.h"
#include "dbf/error.h"

using namespace core;

TEST(ErrorHandler, RetryRunsAgainIgnoreGoesOnAbortQuits) {
    ScriptedDialogs ui;
    int runs = 0;
    // Fails on runs 1 and 2 and succeeds on run 3, so two Retry answers give three runs, two boxes
    // and a true result.
    auto failTwice = [&] {
        if (++runs <= 2) throw dbf::Error(dbf::ErrorCode::InUse, "/r/Data/egresos.dbf", "La tabla está en uso");
    };
    ui.ariAnswers = {Choice::Retry, Choice::Retry};
    // The table name is passed as a function, and its result appears in the box on the "Tabla
    // procesando" line; the calls below pass {} and name no table.
    EXPECT_TRUE(guarded(ui, "reindexa", "abrir egresos en uso exclusivo", [] { return std::string("/r/Data/egresos.dbf"); }, failTwice));
    EXPECT_EQ(runs, 3);
    ASSERT_EQ(ui.texts("ari").size(), 2u);
    const std::string box = ui.texts("ari")[0];
    // Lines of the box end in a carriage return alone, so the texts searched for carry \r and not
    // \n. A position of 0 from rfind means that the box starts with this text.
    EXPECT_EQ(box.rfind("Ha ocurrido un error inesperado:\r", 0), 0u);
    EXPECT_NE(box.find("Número de error : 1705\r"), std::string::npos);
    EXPECT_NE(box.find("Línea de error  : abrir egresos en uso exclusivo\r"), std::string::npos);
    EXPECT_NE(box.find("Tabla procesando: /r/Data/egresos.dbf\r"), std::string::npos);
    EXPECT_NE(box.find("\r\rEl programa finalizará, pero no olvide copiar e informar de este error\ra la TRUV - DORVA"), std::string::npos);

    ui.ariAnswers = {Choice::Ignore};
    EXPECT_FALSE(guarded(ui, "m", "op", {}, [] { throw std::runtime_error("x"); }));
    ui.ariAnswers = {Choice::Abort};
    EXPECT_THROW(guarded(ui, "m", "op", {}, [] { throw std::runtime_error("x"); }), AbortProgram);
}

// A failure of the system that the standard library reports in English reaches the
// box in Spanish, with the file named; the layers' own messages go as they are.
TEST(ErrorHandler, SystemFailuresAreSaidInSpanishWithTheFile) {
    struct Case {
        std::function<void()> fail;
        std::string says;
    };
    const std::string file = "/no/existe/Temp";
    const Case cases[] = {
        {[&] { throw std::filesystem::filesystem_error("cannot create directories", file,
                                                       std::make_error_code(std::errc::read_only_file_system)); },
         "Mensaje de error: No se pudo usar /no/existe/Temp: el disco es de solo lectura\r"},
        {[] { throw std::system_error(ENOSPC, std::generic_category(), "write"); },
         "Mensaje de error: Error del sistema: no queda espacio en el disco\r"},
        {[] { throw dbf::Error(dbf::ErrorCode::Io, "/r/Data/egresos.dbf", "Error al grabar en la tabla: no queda espacio en el disco"); },
         "Mensaje de error: Error al grabar en la tabla: no queda espacio en el disco (/r/Data/egresos.dbf)\r"},
    };
    for (const Case& c : cases) {
        // A fresh script for each case keeps the count of boxes at one. No answer is queued, and
        // guarded still returns false, as it does after Ignore.
        ScriptedDialogs ui;
        EXPECT_FALSE(guarded(ui, "m", "op", {}, c.fail));
        ASSERT_EQ(ui.texts("ari").size(), 1u);
        EXPECT_NE(ui.texts("ari")[0].find(c.says), std::string::npos) << ui.texts("ari")[0];
        // The library's own wording for this error contains "Read-only file system", so finding
        // "file system" would mean that English text had leaked into the box.
        EXPECT_EQ(ui.texts("ari")[0].find("file system"), std::string::npos);
    }
}

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/scripted_dialogs.h"
#include "dbf/error.h"

using namespace core;

TEST(ErrorHandler, RetryRunsAgainIgnoreGoesOnAbortQuits) {
    ScriptedDialogs ui;
    int runs = 0;
    auto failTwice = [&] {
        if (++runs <= 2) throw dbf::Error(dbf::ErrorCode::InUse, "/r/Data/egresos.dbf", "La tabla está en uso");
    };
    ui.ariAnswers = {Choice::Retry, Choice::Retry};
    EXPECT_TRUE(guarded(ui, "reindexa", "abrir egresos en uso exclusivo", [] { return std::string("/r/Data/egresos.dbf"); }, failTwice));
    EXPECT_EQ(runs, 3);
    ASSERT_EQ(ui.texts("ari").size(), 2u);
    const std::string box = ui.texts("ari")[0];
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

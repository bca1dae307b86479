// For whole-program report tests: a stand-in for the desktop's program, first on PATH,
// that notes each file it is asked to open; the workbooks it was given; and moving
// through an open menu popup by keys.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/tests/user_driver.h"
#include "dbf/tests/testdir.h"
#include "workbook/workbook.h"

class DesktopStandIn {
public:
    DesktopStandIn() {
        write("");
        qputenv("PATH", QByteArray::fromStdString(bin_.path.string()) + ":" + qgetenv("PATH"));
    }

    // From now on it notes the file and opens nothing, as xdg-open does when no program
    // is registered for the file (its exit status 3).
    void refuse() const { write("exit 3\n"); }

    // The files it was asked to open, in order.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        std::ifstream in(list_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The workbook it was last given, once it has been given `count`.
    workbook::Workbook last(size_t count) const {
        const bool given = QTest::qWaitFor([&] { return files().size() >= count; }, 10000);
        std::vector<std::string> f = files();
        if (!given || f.size() != count) throw std::runtime_error("se abrieron " + std::to_string(f.size()) + " libros");
        return workbook::Workbook::open(f.back());
    }
    void forget() const { std::filesystem::remove(list_); }

private:
    void write(const std::string& end) const {
        const std::string script = bin_.file("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << list_ << "'\n" << end;
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    TestDir bin_;
    std::string list_ = bin_.file("abiertos.txt");
};

// The active popup's highlighted bar.
inline QString highlighted() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->activeAction() ? menu->activeAction()->text() : QString();
}

// Down through the open popup until `caption` is highlighted.
inline void downTo(UserDriver& user, const QString& caption) {
    for (int i = 0; i < 20 && highlighted() != caption; ++i) user.press(Qt::Key_Down);
    QCOMPARE(highlighted(), caption);
}

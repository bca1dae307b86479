// The windows that frame the program: splash, login, password change and about.
#pragma once

#include <QDialog>

#include <functional>

#include "core/context.h"
#include "shell/login.h"

class QLineEdit;
class QPushButton;

// Upper-cases letters as they are typed, at most `max` characters.
void makeUpperCaseBox(QLineEdit* box, int max);

class splash : public QDialog {
    Q_OBJECT
public:
    splash(const core::Folders& folders, QWidget* parent = nullptr);
};

class login : public QDialog {
    Q_OBJECT
public:
    login(core::Context& ctx, QWidget* parent = nullptr);
    QLineEdit* nameBox() const { return name_; }
    QLineEdit* passwordBox() const { return password_; }
    shell::LoginOutcome outcome() const { return outcome_; }
    void aceptar();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::Context& ctx_;
    QLineEdit* name_;
    QLineEdit* password_;
    shell::LoginOutcome outcome_ = shell::LoginOutcome::Refused;
};

class usuario : public QDialog {
    Q_OBJECT
public:
    usuario(core::Context& ctx, QWidget* parent = nullptr);
    QLineEdit *userBox, *currentBox, *freshBox, *repeatBox;
    void grabar();

protected:
    bool event(QEvent* e) override;

private:
    core::Context& ctx_;
};

class acerca : public QDialog {
    Q_OBJECT
public:
    acerca(const core::Folders& folders, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// The background picture window; nothing opens it. Closing it runs `Finaliza`.
class vak_app : public QWidget {
    Q_OBJECT
public:
    vak_app(const core::Folders& folders, QWidget* parent = nullptr);
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* e) override;
};

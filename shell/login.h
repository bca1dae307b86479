// Login and password change over `usuarios`. Passwords are stored as salted one-way
// hashes (Argon2id); a row still holding a plain password is accepted once and
// rewritten as a hash at that good login.
#pragma once

#include <string>

#include "core/context.h"

namespace shell {

// True when the typed password (blanks around it removed) matches the stored value.
bool passwordMatches(const std::string& stored, const std::string& typed);
// A new stored value for a password.
std::string hashPassword(const std::string& password);
bool isHash(const std::string& stored);

enum class LoginOutcome { Refused, Admitted, AdmittedFirstStart };

// "Aceptar" of the login window: finds the user, checks the password, reads the
// configuration into the installation variables and closes every table. On a refusal
// it shows "El Nombre de usuario o la Contraseña no es válida".
LoginOutcome login(core::Context& ctx, const std::string& name, const std::string& password);

enum class PasswordChange { Ignored, Mismatch, WrongCurrent, Changed };

// "Grabar" of the password change window, with its messages.
PasswordChange changePassword(core::Context& ctx, const std::string& current, const std::string& fresh,
                              const std::string& repeat);

}  // namespace shell

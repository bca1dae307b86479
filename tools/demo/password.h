// Password hashes as usuarios.usr_pass stores them: libsodium's crypto_pwhash_str
// text (Argon2id, with its own salt and parameters).
#pragma once

#include <string>

namespace demo {

std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& stored, const std::string& password);

}  // namespace demo

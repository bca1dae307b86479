/*
 * Hashes passwords and checks them with libsodium. Both public functions start the library
 * themselves, so callers need no set-up step.
 */
#include "tools/demo/password.h"

#include <sodium.h>

#include <stdexcept>

namespace demo {
namespace {

void initSodium() {
    // A repeated call returns 1, which is not an error; only a negative result is.
    if (sodium_init() < 0) throw std::runtime_error("No se pudo iniciar libsodium");
}

}  // namespace

std::string hashPassword(const std::string& password) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("No hay memoria suficiente para calcular la contraseña");
    // The buffer holds text ending in a zero byte, so it converts directly to a string.
    return out;
}

bool verifyPassword(const std::string& stored, const std::string& password) {
    initSodium();
    // A wrong password and a malformed stored hash both give false.
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

}  // namespace demo

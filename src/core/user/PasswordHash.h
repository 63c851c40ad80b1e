#pragma once
// A salted, slow password check for offline sign-in: PBKDF2-HMAC-SHA256 with
// a random salt from the system generator. The stored text carries its own
// parameters, "pbkdf2-sha256$<iterations>$<salt>$<key>" (base64), so that the
// iteration count can grow without breaking older records.
#include <QString>

namespace PN::User {

constexpr int kPasswordHashIterations = 200000;
constexpr int kPasswordSaltBytes = 16;

// A new check for password with a fresh salt.
QString hashPassword(const QString& password);
// Whether password matches stored; false for anything malformed, and for
// checks weaker than the minimum iteration count.
bool verifyPassword(const QString& password, const QString& stored);

} // namespace PN::User

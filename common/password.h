#pragma once
// Stored user passwords (`pass` of seller, `viewpsw` of shop_info).
//
// A stored password is "pbkdf2-sha256$<iterations>$<salt Base64>$<hash Base64>": PBKDF2-HMAC-SHA256
// over the UTF-8 bytes of the password with a random 16-byte salt. The empty text stands for the
// empty password. Any other stored text is the old form, the password scrambled by ShowStr; it is
// still accepted and the caller replaces it by hash() after a successful check.

#include <QString>

namespace tl::password {

enum class Verdict { Wrong, Ok, OkLegacy };

// The stored form of a password; the empty password gives the empty text.
QString hash(const QString& plain);

// Checks a typed password against its stored form. OkLegacy: it matched the old scrambled form
// and should now be stored as hash(plain). A malformed hashed value never matches.
Verdict verify(const QString& plain, const QString& stored);

// True when the stored text is in the hashed form (by its prefix).
bool isHashed(const QString& stored);

} // namespace tl::password

#pragma once
// What --db names: a SQLite file, or a PostgreSQL database as a postgresql:// URI. A URI may carry a
// password (postgresql://user:secret@host/db, or ?password=secret): it never appears in a message, a
// log line or a page; the masked form stands for the URI there.
#include <string>
#include <string_view>

bool isPostgresTarget(std::string_view target);

// The URI with its password (in the user part and in a password= parameter) as "***"; a file as it is.
std::string maskedTarget(std::string_view target);

// `message` with every appearance of the URI's password, as written and percent-decoded, as "***":
// for libpq's own messages, which may quote what they could not parse.
std::string withoutSecret(std::string message, std::string_view target);

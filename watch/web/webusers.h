#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brellion {

// One line of the web users file, "name:hash": a person's password as an Argon2id string
// ("$argon2id$..."), or a script's token as "token$" and the hex of its BLAKE2b hash.
struct TWebUser {
    std::string Name;
    std::string Hash;

    bool IsToken() const { return Hash.starts_with("token$"); }
    bool operator==(const TWebUser&) const = default;
};

// Why a name cannot be a user's or a token's (letters, digits, ".", "_", "-"; 1 to 64), or empty.
std::string WebUserNameProblem(std::string_view name);

// The users and tokens of the file, which must be the owner's alone (mode 0600); raises THistoryError
// naming the file when it is not, cannot be read or holds a line that is not "name:hash".
std::vector<TWebUser> ReadWebUsers(const std::filesystem::path& file);
// Replaces the file with these lines, mode 0600.
void WriteWebUsers(const std::filesystem::path& file, const std::vector<TWebUser>& users);

// Adds or replaces the person's password in the file, which is made when missing.
void SetWebPassword(const std::filesystem::path& file, std::string_view name, std::string_view password);
// Makes a new token for the name, replacing its old one, and stores only its hash: the token is
// returned to be shown once.
std::string NewWebToken(const std::filesystem::path& file, std::string_view name);

// Argon2id, slow on purpose; verified in constant time.
std::string HashWebPassword(std::string_view password);
bool WebPasswordMatches(const std::string& hash, std::string_view password);
// The stored form of a token ("token$" and a hex hash): tokens are long random texts, so a fast hash suffices.
std::string HashWebToken(std::string_view token);
// A random text of the given bytes' entropy, in hex.
std::string RandomWebText(std::size_t bytes);
// Compares in a time that does not depend on where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace brellion

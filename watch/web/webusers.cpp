#include "webusers.h"

#include <algorithm>
#include <fstream>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>

#include "atomicfile.h"
#include "historyerror.h"
#include "privatefile.h"

namespace brellion {
namespace {

constexpr std::size_t MaxUserName = 64;
constexpr std::size_t TokenBytes = 32;
constexpr std::string_view TokenPrefix = "token$";
// Argon2id with 19 MiB and two passes (OWASP's least): the server's threads may check a few at once.
constexpr unsigned long long PasswordPasses = 2;
constexpr std::size_t PasswordMemory = 19U << 20U;

void Sodium()
{
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("libsodium cannot start");
}

[[noreturn]] void Refuse(const std::string& text)
{
    throw THistoryError(std::make_error_code(std::errc::invalid_argument), text);
}

std::string Hex(const unsigned char* bytes, std::size_t size)
{
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

void Replace(std::vector<TWebUser>& users, TWebUser user)
{
    const bool token = user.IsToken();
    const auto old =
        std::ranges::find_if(users, [&](const TWebUser& u) { return u.Name == user.Name && u.IsToken() == token; });
    if (old != users.end())
        *old = std::move(user);
    else
        users.push_back(std::move(user));
}

std::vector<TWebUser> ReadIfThere(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return {};
    return ReadWebUsers(file);
}

}  // namespace

std::string WebUserNameProblem(std::string_view name)
{
    if (name.empty() || name.size() > MaxUserName)
        return "a name has 1 to 64 characters";
    const bool plain = std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
    return plain ? std::string() : "a name holds only letters, digits, '.', '_' and '-'";
}

std::vector<TWebUser> ReadWebUsers(const std::filesystem::path& file)
{
    CheckPrivateFile(file, "web users");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw NamingTheFile(IOErrorFromErrno(errno), file);
    std::vector<TWebUser> users;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.starts_with('#'))
            continue;
        const std::size_t colon = line.find(':');
        TWebUser user;
        if (colon != std::string::npos) {
            user.Name = line.substr(0, colon);
            user.Hash = line.substr(colon + 1);
        }
        const bool hashed = user.Hash.starts_with("$argon2id$") ||
                            (user.IsToken() && user.Hash.size() == TokenPrefix.size() + 2 * crypto_generichash_BYTES);
        if (colon == std::string::npos || !WebUserNameProblem(user.Name).empty() || !hashed)
            Refuse("The web users file " + file.string() + " line " + std::to_string(number) + " is not name:hash");
        users.push_back(std::move(user));
    }
    return users;
}

void WriteWebUsers(const std::filesystem::path& file, const std::vector<TWebUser>& users)
{
    std::string text;
    for (const TWebUser& user : users)
        text += user.Name + ':' + user.Hash + '\n';
    ReplaceFile(file, [&](TPosixFile& out) {
        if (::fchmod(out.Descriptor(), 0600) != 0)
            throw NamingTheFile(IOErrorFromErrno(errno), file);
        out.WriteAll(text);
    });
}

void SetWebPassword(const std::filesystem::path& file, std::string_view name, std::string_view password)
{
    if (const std::string problem = WebUserNameProblem(name); !problem.empty())
        Refuse("The web user " + std::string(name) + " is refused: " + problem);
    if (password.empty())
        Refuse("The web user " + std::string(name) + " needs a password");
    std::vector<TWebUser> users = ReadIfThere(file);
    Replace(users, {std::string(name), HashWebPassword(password)});
    WriteWebUsers(file, users);
}

std::string NewWebToken(const std::filesystem::path& file, std::string_view name)
{
    if (const std::string problem = WebUserNameProblem(name); !problem.empty())
        Refuse("The web token " + std::string(name) + " is refused: " + problem);
    std::vector<TWebUser> users = ReadIfThere(file);
    std::string token = RandomWebText(TokenBytes);
    Replace(users, {std::string(name), HashWebToken(token)});
    WriteWebUsers(file, users);
    return token;
}

std::string HashWebPassword(std::string_view password)
{
    Sodium();
    std::string hash(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(hash.data(), password.data(), password.size(), PasswordPasses, PasswordMemory) != 0)
        throw std::runtime_error("out of memory for the password hash");
    hash.resize(hash.find('\0'));
    return hash;
}

bool WebPasswordMatches(const std::string& hash, std::string_view password)
{
    Sodium();
    return hash.starts_with("$argon2id$") &&
           crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string HashWebToken(std::string_view token)
{
    Sodium();
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return std::string(TokenPrefix) + Hex(digest, sizeof digest);
}

std::string RandomWebText(std::size_t bytes)
{
    Sodium();
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    return Hex(random.data(), random.size());
}

bool SameSecret(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace brellion

#include "sweep/identity.h"

#include <openssl/evp.h>

#include <memory>

#include "sim/simulation.h"

namespace vantor::sweep {

namespace {

struct DigestDeleter {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

} // namespace

std::string SweepIdentity(const Definition &d, const std::string &case_table)
{
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw sim::Error("cannot compute the sweep's identity (SHA-256)");
    // Each part with its length, so that no text can pass for two others joined; a sweep
    // without a script differs from one with an empty script.
    auto part = [&](const char *name, const std::string &text) {
        const std::string head = std::string(name) + " " + std::to_string(text.size()) + "\n";
        EVP_DigestUpdate(ctx.get(), head.data(), head.size());
        EVP_DigestUpdate(ctx.get(), text.data(), text.size());
    };
    part("vantor-sweep", "1");
    part("sweep", d.text);
    part("scenario", d.scenario_text);
    if (!d.script.empty()) part("script", d.script_text);
    part("cases", case_table);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &n) != 1)
        throw sim::Error("cannot compute the sweep's identity (SHA-256)");
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < n; ++i) {
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
    }
    return hex;
}

std::string ShortIdentity(const std::string &identity)
{
    return identity.substr(0, 12);
}

} // namespace vantor::sweep

// A message digest of OpenSSL's libcrypto that finishes once: bytes go in
// until the digest is first asked for; later asks answer the same digest.
#ifndef IO_ADDONS_DIGEST_HPP
#define IO_ADDONS_DIGEST_HPP

#include "iowrap.hpp"

#include <openssl/evp.h>

template <const EVP_MD *(*Algorithm)(), iowrap::FixedString Name>
class Digest {
public:
    Digest() : context_(EVP_MD_CTX_new()) {
        if (!context_ || !EVP_DigestInit_ex(context_, Algorithm(), nullptr))
            throw std::runtime_error(std::string(Name.c_str()) + " is not available");
    }
    // A clone starts a digest of its own.
    Digest(const Digest &) : Digest() {}
    ~Digest() { EVP_MD_CTX_free(context_); }
    Digest &operator=(const Digest &) = delete;

    void appendSeq(const iowrap::Bytes &bytes) {
        if (!digest_.empty())
            throw iowrap::ScriptError(std::string("Io Assertion 'cannot append to an already calculated ") +
                                      Name.c_str() + "'");
        EVP_DigestUpdate(context_, bytes.data.data(), bytes.data.size());
    }
    iowrap::Bytes digest() {
        if (digest_.empty()) {
            unsigned char out[EVP_MAX_MD_SIZE];
            unsigned int size = 0;
            EVP_DigestFinal_ex(context_, out, &size);
            digest_.assign(reinterpret_cast<char *>(out), size);
        }
        return {digest_};
    }
    iowrap::Symbol hexDigest() { return {hex(digest().data)}; }

    static const char *name() { return Name.c_str(); }

    static std::string hex(const std::string &bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

private:
    EVP_MD_CTX *context_;
    std::string digest_; // empty until finished
};

// The digest's methods on the prototype of an addon's context named `name`.
template <class D>
IoObject *addDigest(IoObject *context, const char *name) {
    using N = iowrap::Native<D>;
    IoObject *p = N::addTo(context, name);
    N::template method<iowrap::NativeRules>(p, "appendSeq", &D::appendSeq);
    N::template method<iowrap::NativeRules>(p, D::name(), &D::digest);
    N::template method<iowrap::NativeRules>(p, (std::string(D::name()) + "String").c_str(), &D::hexDigest);
    return p;
}

#endif

// SHA1: a running digest per object, as MD5's, and HMAC-SHA1.
#include "../shared/digest.hpp"

#include <openssl/hmac.h>

class Sha1 : public Digest<EVP_sha1, "sha1"> {
public:
    // Computed in one call, apart from the running digest, so it works the same before or after
    // sha1 is asked for. Answers the 20 raw bytes, not hex.
    iowrap::Bytes hmac(const iowrap::Bytes &key, const iowrap::Bytes &data) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        const auto *bytes = reinterpret_cast<const unsigned char *>(data.data.data());
        if (!HMAC(EVP_sha1(), key.data.data(), static_cast<int>(key.data.size()), bytes, data.data.size(), out, &size))
            throw iowrap::ScriptError("HMAC-SHA1 failed");
        return {std::string(reinterpret_cast<char *>(out), size)};
    }
};

IOWRAP_ADDON(SHA1) {
    // Binds the inherited appendSeq, sha1 and sha1String; hmac then joins them on the returned
    // prototype.
    IoObject *p = addDigest<Sha1>(context, "SHA1");
    iowrap::Native<Sha1>::method<iowrap::NativeRules>(p, "hmac", &Sha1::hmac);
}

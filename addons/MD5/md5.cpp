// MD5: a running digest per object; a clone starts a fresh one.
#include "../shared/digest.hpp"

using Md5 = Digest<EVP_md5, "md5">;

IOWRAP_ADDON(MD5) { addDigest<Md5>(context, "MD5"); }

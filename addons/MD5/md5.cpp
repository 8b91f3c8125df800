// MD5: a running digest per object; a clone starts a fresh one.
#include "../shared/digest.hpp"

using Md5 = Digest<EVP_md5, "md5">;

template <>
struct iowrap::Binding<Md5> : Class<"MD5", NoTrace, FreshClones, IoMethod<"appendSeq", &Md5::appendSeq>,
                                    IoMethod<"md5", &Md5::digest>, IoMethod<"md5String", &Md5::hexDigest>> {};

IOWRAP_ADDON(MD5) { iowrap::addProto<Md5>(context); }

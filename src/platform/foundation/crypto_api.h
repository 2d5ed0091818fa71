#pragma once
// The libcrypto API as the program uses it (AES decryption). The library is not linked
// (opened_library.h): callers use the functions of namespace libcrypto below, one for each
// library function called, of the same name and signature.

#include <openssl/evp.h>

// Return type, name, parameters and arguments of each library function called.
#define QUORVEL_CRYPTO_FUNCTIONS(X) \
    X(const EVP_CIPHER *, EVP_aes_128_cbc, (void), ()) \
    X(const EVP_CIPHER *, EVP_aes_192_cbc, (void), ()) \
    X(const EVP_CIPHER *, EVP_aes_256_cbc, (void), ()) \
    X(EVP_CIPHER_CTX *, EVP_CIPHER_CTX_new, (void), ()) \
    X(void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX *context), (context)) \
    X(int, EVP_DecryptInit_ex, (EVP_CIPHER_CTX *context, const EVP_CIPHER *cipher, ENGINE *engine, const unsigned char *key, const unsigned char *iv), (context, cipher, engine, key, iv)) \
    X(int, EVP_DecryptUpdate, (EVP_CIPHER_CTX *context, unsigned char *out, int *written, const unsigned char *in, int length), (context, out, written, in, length)) \
    X(int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX *context, unsigned char *out, int *written), (context, out, written))

namespace libcrypto {
#define QUORVEL_CRYPTO_DECLARE(ret, name, params, args) ret name params;
QUORVEL_CRYPTO_FUNCTIONS(QUORVEL_CRYPTO_DECLARE)
#undef QUORVEL_CRYPTO_DECLARE
} // namespace libcrypto

#pragma once
// The libzip API as the program uses it. The library is not linked (opened_library.h):
// callers use the functions of namespace libzip below, one for each library function called,
// of the same name and signature.

#include <zip.h>

// Return type, name, parameters and arguments of each library function called.
#define QUORVEL_ZIP_FUNCTIONS(X) \
    X(zip_t *, zip_open, (const char *path, int flags, int *error), (path, flags, error)) \
    X(int, zip_close, (zip_t *archive), (archive)) \
    X(void, zip_discard, (zip_t *archive), (archive)) \
    X(int, zip_compression_method_supported, (zip_int32_t method, int compress), (method, compress)) \
    X(int, zip_encryption_method_supported, (zip_uint16_t method, int encode), (method, encode)) \
    X(zip_int64_t, zip_get_num_entries, (zip_t *archive, zip_flags_t flags), (archive, flags)) \
    X(const char *, zip_get_name, (zip_t *archive, zip_uint64_t index, zip_flags_t flags), (archive, index, flags)) \
    X(int, zip_stat_index, (zip_t *archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t *stat), (archive, index, flags, stat)) \
    X(int, zip_file_get_external_attributes, (zip_t *archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t *system, zip_uint32_t *attributes), (archive, index, flags, system, attributes)) \
    X(int, zip_set_default_password, (zip_t *archive, const char *password), (archive, password)) \
    X(zip_file_t *, zip_fopen_index, (zip_t *archive, zip_uint64_t index, zip_flags_t flags), (archive, index, flags)) \
    X(zip_int64_t, zip_fread, (zip_file_t *file, void *buffer, zip_uint64_t bytes), (file, buffer, bytes)) \
    X(int, zip_fclose, (zip_file_t *file), (file)) \
    X(zip_source_t *, zip_source_file, (zip_t *archive, const char *path, zip_uint64_t start, zip_int64_t length), (archive, path, start, length)) \
    X(void, zip_source_free, (zip_source_t *source), (source)) \
    X(zip_int64_t, zip_file_add, (zip_t *archive, const char *name, zip_source_t *source, zip_flags_t flags), (archive, name, source, flags)) \
    X(int, zip_file_set_encryption, (zip_t *archive, zip_uint64_t index, zip_uint16_t method, const char *password), (archive, index, method, password))

namespace libzip {
#define QUORVEL_ZIP_DECLARE(ret, name, params, args) ret name params;
QUORVEL_ZIP_FUNCTIONS(QUORVEL_ZIP_DECLARE)
#undef QUORVEL_ZIP_DECLARE
} // namespace libzip

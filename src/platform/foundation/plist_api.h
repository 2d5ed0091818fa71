#pragma once
// The libplist API as this folder uses it (binary property lists). The library is not
// linked (opened_library.h): this folder calls it through the functions of namespace
// libplist below, one for each library function it calls, of the same name and signature;
// the first call opens it. The app's own files are XML and never need it.

#include <plist/plist.h>

// Return type, name, parameters and arguments of each library function called.
#define QUORVEL_PLIST_FUNCTIONS(X) \
    X(void, plist_array_append_item, (plist_t node, plist_t item), (node, item)) \
    X(plist_t, plist_array_get_item, (plist_t node, uint32_t n), (node, n)) \
    X(uint32_t, plist_array_get_size, (plist_t node), (node)) \
    X(uint32_t, plist_dict_get_size, (plist_t node), (node)) \
    X(plist_t, plist_dict_item_get_key, (plist_t node), (node)) \
    X(void, plist_dict_new_iter, (plist_t node, plist_dict_iter *iter), (node, iter)) \
    X(void, plist_dict_next_item, (plist_t node, plist_dict_iter iter, char **key, plist_t *val), (node, iter, key, val)) \
    X(void, plist_dict_set_item, (plist_t node, const char *key, plist_t item), (node, key, item)) \
    X(void, plist_free, (plist_t plist), (plist)) \
    X(void, plist_from_memory, (const char *plist_data, uint32_t length, plist_t *plist), (plist_data, length, plist)) \
    X(void, plist_get_bool_val, (plist_t node, uint8_t *val), (node, val)) \
    X(void, plist_get_data_val, (plist_t node, char **val, uint64_t *length), (node, val, length)) \
    X(void, plist_get_date_val, (plist_t node, int32_t *sec, int32_t *usec), (node, sec, usec)) \
    X(void, plist_get_key_val, (plist_t node, char **val), (node, val)) \
    X(plist_type, plist_get_node_type, (plist_t node), (node)) \
    X(void, plist_get_real_val, (plist_t node, double *val), (node, val)) \
    X(const char *, plist_get_string_ptr, (plist_t node, uint64_t *length), (node, length)) \
    X(void, plist_get_uid_val, (plist_t node, uint64_t *val), (node, val)) \
    X(void, plist_get_uint_val, (plist_t node, uint64_t *val), (node, val)) \
    X(int, plist_key_val_compare, (plist_t keynode, const char *cmpval), (keynode, cmpval)) \
    X(plist_t, plist_new_array, (void), ()) \
    X(plist_t, plist_new_bool, (uint8_t val), (val)) \
    X(plist_t, plist_new_data, (const char *val, uint64_t length), (val, length)) \
    X(plist_t, plist_new_date, (int32_t sec, int32_t usec), (sec, usec)) \
    X(plist_t, plist_new_dict, (void), ()) \
    X(plist_t, plist_new_real, (double val), (val)) \
    X(plist_t, plist_new_string, (const char *val), (val)) \
    X(plist_t, plist_new_uint, (uint64_t val), (val)) \
    X(void, plist_to_bin, (plist_t plist, char **plist_bin, uint32_t *length), (plist, plist_bin, length)) \
    X(void, plist_to_bin_free, (char *plist_bin), (plist_bin))

namespace libplist {

#define QUORVEL_PLIST_DECLARE(ret, name, params, args) ret name params;
QUORVEL_PLIST_FUNCTIONS(QUORVEL_PLIST_DECLARE)
#undef QUORVEL_PLIST_DECLARE

} // namespace libplist

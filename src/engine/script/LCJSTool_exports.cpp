// The bridge's operations under their script names.

#include "engine/script/LCJSTool.h"
#include "platform/script/exports.h"

#include <mutex>

namespace {

using Tool = LCJSTool;
using js::arg;
using Args = js::Args;
using V = fnd::Value;

} // namespace

// Builds the table that links each script-visible name to a small function calling the matching
// member. The names are written with one colon per argument, and each function reads its arguments
// by position, so the colons, the indexes and the member's parameter order must be kept in step. A
// new operation needs an entry here before scripts can call it.
void LCJSTool::installExports()
{
    // The flag outlives the call, so later calls return at once, and a thread arriving during the
    // first registration waits until it has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        // The entries are chained onto one temporary object, and install() must stay the last call
        // of the chain.
        js::ClassExports<Tool>("LCJSTool")
            .method("log:",
                    [](Tool &t, const Args &a) {
                        // The member returns nothing, but a handler has to give a value back, so
                        // the script receives nil.
                        t.log(arg(a, 0));
                        return V();
                    })
            .method("log:withKey:",
                    [](Tool &t, const Args &a) {
                        // Same C++ name as the entry above; the number of arguments picks the
                        // overload, as it does for the two unzipFile entries.
                        t.log(arg(a, 0), arg(a, 1));
                        return V();
                    })
            .method("stringByObject:",
                    [](Tool &t, const Args &a) { return t.stringByObject(arg(a, 0)); })
            .method(
                "deviceIdWithTemplate:withSeparator:",
                [](Tool &t, const Args &a) { return t.deviceIdWithTemplate(arg(a, 0), arg(a, 1)); })
            .method("deviceId", [](Tool &t, const Args &) { return t.deviceId(); })
            .method("base64EncodeWithData:",
                    [](Tool &t, const Args &a) { return t.base64EncodeWithData(arg(a, 0)); })
            .method("base64Encode:",
                    [](Tool &t, const Args &a) { return t.base64Encode(arg(a, 0)); })
            .method("base64Decode:",
                    [](Tool &t, const Args &a) { return t.base64Decode(arg(a, 0)); })
            .method("sha1Encode:", [](Tool &t, const Args &a) { return t.sha1Encode(arg(a, 0)); })
            .method("md5Encode:", [](Tool &t, const Args &a) { return t.md5Encode(arg(a, 0)); })
            .method("cookieByKey:", [](Tool &t, const Args &a) { return t.cookieByKey(arg(a, 0)); })
            .method("cookiesByUrl:",
                    [](Tool &t, const Args &a) { return t.cookiesByUrl(arg(a, 0)); })
            .method("getCache:", [](Tool &t, const Args &a) { return t.getCache(arg(a, 0)); })
            .method("set:cache:",
                    [](Tool &t, const Args &a) {
                        // The key comes first and the value second. Scripts see setCache, although
                        // the member is called set.
                        t.set(arg(a, 0), arg(a, 1));
                        return V();
                    })
            .method("readFile:", [](Tool &t, const Args &a) { return t.readFile(arg(a, 0)); })
            .method("readTxtFile:", [](Tool &t, const Args &a) { return t.readTxtFile(arg(a, 0)); })
            .method("unzipFile:", [](Tool &t, const Args &a) { return t.unzipFile(arg(a, 0)); })
            .method("unzipFile:withPassword:",
                    [](Tool &t, const Args &a) { return t.unzipFile(arg(a, 0), arg(a, 1)); })
            .method("allFilesAtPath:",
                    [](Tool &t, const Args &a) { return t.allFilesAtPath(arg(a, 0)); })
            .method("dataByAesDecryptWithData:withKey:withIv:",
                    [](Tool &t, const Args &a) {
                        // By the export rule this is dataByAesDecryptWithDataWithKeyWithIv in
                        // scripts. Data, key and IV keep this order in all three decryption
                        // entries, which differ in the kind of input: this one takes raw
                        // enciphered bytes.
                        return t.dataByAesDecryptWithData(arg(a, 0), arg(a, 1), arg(a, 2));
                    })
            .method("dataByAesDecryptWithBase64Data:withKey:withIv:",
                    [](Tool &t, const Args &a) {
                        // Takes bytes that hold Base64 characters; a text passed here gives nil.
                        return t.dataByAesDecryptWithBase64Data(arg(a, 0), arg(a, 1), arg(a, 2));
                    })
            .method("dataByAesDecryptWithBase64String:withKey:withIv:",
                    [](Tool &t, const Args &a) {
                        // Takes the Base64 as a text; bytes passed here give nil.
                        return t.dataByAesDecryptWithBase64String(arg(a, 0), arg(a, 1), arg(a, 2));
                    })
            .method("XPathParserWithSource:",
                    [](Tool &t, const Args &a) { return t.XPathParserWithSource(arg(a, 0)); })
            .install();
    });
}

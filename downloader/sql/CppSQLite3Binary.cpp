/*
 * Converts between raw bytes and a NUL-free text form that can be stored in a text column. One
 * vector holds either form, and `encoded_` says which. SetBinary and SetEncoded fill the vector;
 * GetEncoded and GetBinary convert only when the other form is asked for. Each conversion builds a
 * new vector and swaps it in only after it succeeds, so a throw leaves the object as it was. Every
 * allocation failure becomes the wrapper's own exception.
 */
#include "sql/CppSQLite3.h"

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// The longest data whose encoded form, terminator included, still fits an int.
constexpr int kMaxBinaryLength = static_cast<int>((static_cast<int64_t>(INT_MAX) - 3) * 254 / 257);

// Callers then catch one exception type for every allocation failure, whatever the standard
// library threw.
[[noreturn]] void FailAllocation() { throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot allocate memory"); }

// `size` zero bytes, or the wrapper's own error when they cannot be had.
std::vector<unsigned char> Allocate(size_t size) {
    // `length_error` covers a size beyond the vector's `max_size`, and `bad_alloc` covers memory
    // running out; both end in the same throw.
    try {
        return std::vector<unsigned char>(size, 0);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    FailAllocation();
}

}  // namespace

// Both modes return the same count: the offset byte plus every output byte, terminator excluded,
// so a caller needs one byte more (as GetEncoded allocates). Example: {5, 6} gives offset 1 and
// writes {1, 4, 5, 0}, returning 3. Empty or null data writes "x".
int CppSQLite3Binary::Encode(const unsigned char* data, int length, unsigned char* out) {
    if (length <= 0 || data == nullptr) {
        if (out != nullptr) {
            out[0] = 'x';
            out[1] = 0;
        }
        return 1;
    }
    // The offset e is the byte value for which the fewest bytes need an
    // escape: those equal to e, e + 1 and e + '\''.
    int counts[256] = {};
    for (int i = 0; i < length; ++i) ++counts[data[i]];
    // No offset can need more escapes than there are bytes, so `length` is an upper bound; the
    // loop stops early once an offset needs none.
    int fewest = length;
    int offset = 1;
    for (int e = 1; e < 256 && fewest > 0; ++e) {
        // The offset byte itself is written unescaped, so it may be neither 0 (the loop starts at
        // 1) nor '\''.
        if (e == '\'') continue;
        // The masks wrap the sum, so e = 255 counts bytes equal to 0 as needing an escape.
        const int escapes = counts[e] + counts[(e + 1) & 0xFF] + counts[(e + '\'') & 0xFF];
        if (escapes < fewest) {
            fewest = escapes;
            offset = e;
        }
    }
    if (out == nullptr) return length + fewest + 1;
    out[0] = static_cast<unsigned char>(offset);
    int j = 1;
    for (int i = 0; i < length; ++i) {
        // The subtraction wraps modulo 256; Decode adds the offset back the same way.
        unsigned char x = static_cast<unsigned char>(data[i] - offset);
        if (x == 0 || x == 1 || x == '\'') {
            out[j++] = 1;
            ++x;
        }
        out[j++] = x;
    }
    out[j] = 0;
    return j;
}

// Output is at most the text's length minus one, which is why in-place decoding works. A lone 1 at
// the end reads the terminator, fails the check and returns -1 without going past the end.
int CppSQLite3Binary::Decode(const unsigned char* text, unsigned char* out) {
    if (text == nullptr || text[0] == 0) return -1;
    const unsigned char offset = *text++;
    int i = 0;
    for (unsigned char c; (c = *text++) != 0;) {
        if (c == 1) {
            c = *text++;
            if (c != 1 && c != 2 && c != '\'' + 1) return -1;  // only 0, 1 and '\'' are escaped
            --c;
        }
        out[i++] = static_cast<unsigned char>(c + offset);
    }
    return i;
}

// A negative length counts as empty. The extra zeroed byte keeps the buffer non-empty.
void CppSQLite3Binary::SetBinary(const unsigned char* data, int length) {
    if (length < 0) length = 0;
    if (length > kMaxBinaryLength) FailAllocation();
    buffer_ = Allocate(static_cast<size_t>(length) + 1);
    if (length > 0) std::memcpy(buffer_.data(), data, static_cast<size_t>(length));
    binaryLength_ = length;
    encoded_ = false;
}

void CppSQLite3Binary::SetEncoded(const unsigned char* text) {
    // A null text is stored as empty, which GetBinary later rejects.
    const size_t length = text != nullptr ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
    if (length >= static_cast<size_t>(INT_MAX)) FailAllocation();  // its decoded length is an int
    buffer_ = Allocate(length + 1);
    if (length > 0) std::memcpy(buffer_.data(), text, length);
    // The real length is unknown until GetBinary decodes the text.
    binaryLength_ = 0;
    encoded_ = true;
}

const unsigned char* CppSQLite3Binary::GetEncoded() {
    if (!encoded_) {
        // After Clear the buffer is empty, and Encode then writes "x".
        const unsigned char* data = buffer_.empty() ? nullptr : buffer_.data();
        std::vector<unsigned char> text = Allocate(static_cast<size_t>(Encode(data, binaryLength_, nullptr)) + 1);
        Encode(data, binaryLength_, text.data());
        buffer_.swap(text);
        encoded_ = true;
    }
    return buffer_.data();
}

const unsigned char* CppSQLite3Binary::GetBinary() {
    if (encoded_) {
        // One byte more than the text keeps the buffer non-empty even when the decoded data is
        // empty.
        std::vector<unsigned char> data = Allocate(buffer_.size() + 1);
        const int length = Decode(buffer_.empty() ? nullptr : buffer_.data(), data.data());
        if (length < 0) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot decode binary");
        buffer_.swap(data);
        binaryLength_ = length;
        encoded_ = false;
    }
    return buffer_.empty() ? nullptr : buffer_.data();
}

// Decodes first, so the length is right after SetEncoded; this can throw "Cannot decode binary".
int CppSQLite3Binary::GetBinaryLength() {
    GetBinary();
    return binaryLength_;
}

void CppSQLite3Binary::Clear() {
    buffer_.clear();
    binaryLength_ = 0;
    encoded_ = false;
}

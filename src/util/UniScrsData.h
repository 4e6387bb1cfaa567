#pragma once
// Arrays, strings, stored settings and byte files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace karvoth {
class Engine;
}

namespace karvoth::UniScrs {

using ByteArray = std::vector<uint8_t>;

// A rectangular int32 array [x, y], stored row by row (x outer).
class IntArray2D {
public:
    IntArray2D() = default;
    IntArray2D(int sizeX, int sizeY)
        : x_(sizeX < 0 ? 0 : sizeX), y_(sizeY < 0 ? 0 : sizeY), data_(size_t(x_) * size_t(y_), 0) {}
    int GetLength(int dimension) const { return dimension == 0 ? x_ : y_; }
    int& operator()(int i, int j) { return data_.at(size_t(i) * size_t(y_) + size_t(j)); }
    int operator()(int i, int j) const { return data_.at(size_t(i) * size_t(y_) + size_t(j)); }
    const std::vector<int>& values() const { return data_; }
    bool operator==(const IntArray2D&) const = default;

private:
    int x_ = 0, y_ = 0;
    std::vector<int> data_;
};

// --- Stored settings. Every write saves the store at once. A stored value
// that does not decode (not the integers it should hold) is logged and
// treated as absent; it is left in the store unless an operation below
// says it replaces it.
void PlayerPrefsBoolSet(Engine& engine, std::string_view name, bool _bool);
bool PlayerPrefsBoolGet(Engine& engine, std::string_view name, bool DefaultValue);
void PlayerPrefsIntArraySet(Engine& engine, std::string_view name, const std::vector<int>& array);
// The stored array; EmptyArraySize zeros when absent, "" or undecodable (nothing stored).
std::vector<int> PlayerPrefsIntArrayGet(Engine& engine, std::string_view name, int EmptyArraySize);
// Replaces the stored array by SizeArray zeros when it holds fewer values
// (or does not decode); otherwise leaves it.
void PlayerPrefsIntArrayInit(Engine& engine, std::string_view name, int SizeArray);
// Stores arr_x × arr_y zeros joined by comma.
void PlayerPrefsIntArrayInit(Engine& engine, std::string_view name, int arr_x, int arr_y,
                             char comma);
void PlayerPrefsIntArray2Set(Engine& engine, std::string_view name, const IntArray2D& array);
// The stored grid of one-character values; any other content resets it to zeros.
IntArray2D PlayerPrefsIntArray2Get(Engine& engine, std::string_view name, int arr_x, int arr_y);

// --- Text encodings.
std::string IntArrayToStr(const std::vector<int>& array, std::string_view comma);
std::string UshortArrayToStr(const std::vector<uint16_t>& array, std::string_view comma);
std::string ByteArrayToStr(const ByteArray& array, std::string_view comma);
std::string StringArrayToStr(const std::vector<std::string>& array, std::string_view comma);
std::string IntArray2ToStr(const IntArray2D& array, char comma);
// Throws std::invalid_argument when a part is not a decimal int32 or there
// are fewer than arr_x × arr_y parts.
IntArray2D IntStrToArray2(std::string_view Str, int arr_x, int arr_y, char comma);
std::vector<int> IntArrayInit(int SizeArray);
std::string RandomString(Engine& engine, const std::vector<std::string>& strs);
int RandomStringIndex(Engine& engine, const std::vector<std::string>& strs);

// --- Integer and byte arrays.
void SummIntArrays(std::vector<int>& IntArray1, const std::vector<int>& IntArray2);
void MinusIntArrays(std::vector<int>& IntArray1, const std::vector<int>& IntArray2);
ByteArray ArraysSum(const ByteArray& arr1, const ByteArray& arr2);
void ArrayAddByte(ByteArray& arr1, uint8_t _byte);
void ArrayAddUShort(ByteArray& arr1, uint16_t _ushort);  // low byte first
void ArrayAddArray(ByteArray& arr1, const ByteArray& arr2);
// Throw std::out_of_range when the array is too short (it is left unchanged).
uint8_t ArrayReadByte(ByteArray& arr1);
uint16_t ArrayReadUShort(ByteArray& arr1);
bool isNumberContainsByte(uint16_t Number, uint8_t ByteContains);
uint16_t UShortIncreaseConflict(uint16_t Number, uint8_t ByteContains);
// Element i sets bit (length − 1 − i). Throws std::invalid_argument past 8 elements.
uint8_t ConvertBoolArrayToByte(const std::vector<bool>& source);
std::vector<bool> ConvertByteToBoolArray(uint8_t b);   // most significant bit first
uint8_t ConvertToByte(const std::vector<bool>& bits);  // first 8, element 0 least significant

// --- Picking by fill level: arrays list images from full (index 0) to empty.
int GetObjectIndexByValue(size_t count, float value, float maxvalue);  // -1 when count is 0
template <class T>
int GetObjectIndexByValue(const std::vector<T>& GmObjs, float value, float maxvalue) {
    return GetObjectIndexByValue(GmObjs.size(), value, maxvalue);
}
// The element at that index; a default value when the array is empty.
template <class T>
T GetSpriteByValue(const std::vector<T>& Sprites, float value, float maxvalue) {
    int i = GetObjectIndexByValue(Sprites.size(), value, maxvalue);
    return i < 0 ? T{} : Sprites[size_t(i)];
}

// --- Byte files. Names are plain file names: a name that is empty, absolute,
// holds a path separator or is "." or ".." is refused (logged).
// Packed resources: <resources folder>/<filename>.bytes (or another text
// asset extension: .txt, .json, .xml, .csv, .yaml). False and empty bytes
// when there is no such resource.
bool LoadBinary(Engine& engine, ByteArray& _bytes, std::string_view filename);
// Writes <settings folder>/Resources/<filename>.bytes (the folder is created),
// through a temporary file renamed over the old one. False (logged) when
// the name is refused, the store keeps no folder or the write fails.
bool SaveBinary(Engine& engine, const ByteArray& _bytes, std::string_view filename);
// Where packed resources are read from: the engine's resources folder
// (EngineConfig::resourcesDir); empty when none was given.
std::filesystem::path ResourcesFolder(const Engine& engine);
// Where SaveBinary writes: <settings folder>/Resources; empty for an in-memory store.
std::filesystem::path SavedBinaryFolder(Engine& engine);
bool IsPlainFileName(std::string_view filename);

}  // namespace karvoth::UniScrs

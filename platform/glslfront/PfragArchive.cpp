/*
 * Flattens a compiled shader to one block of bytes and rebuilds it from such a block. Storing
 * writes the header, the struct, function and variable tables, then code, initial data and
 * strings. Loading first proves that the section sizes add up to the input's length and that the
 * counts agree, which keeps the later table reads in range, then feeds a BytecodeWriter in the
 * stored order. Variables form one flat sequence without owners, so both directions have to walk
 * struct members, globals and locals in the same order.
 */
#include "platform/glslfront/PfragArchive.h"

#include "glsl/shadervm/ShaderStructureCheck.h"
#include "glsl/shadervm/ShaderVM.h"

#include <cstring>

namespace glslfront {

using namespace shadervm;

namespace {

constexpr char kMagic[4] = {'T', 'P', 'F', 'R'};
constexpr uint16_t kArchiveVersion = 1;
// 20 bytes up to the bindings, 31 * 4 = 124 bytes of bindings, then four u32 sizes: 20 + 124 + 16
// = 160.
constexpr size_t kHeaderBytes = 160;
// Sums of the field widths storeArchive puts for one entry; a field added there has to be added
// here too.
constexpr size_t kStructBytes = 2, kFunctionBytes = 12, kVariableBytes = 24;
// Bounds that keep every size inside 32 bits and a cell count inside the machine.
constexpr uint32_t kMaxArrayLength = 1u << 16;
constexpr uint64_t kMaxValueSize = 1u << 24;
// Marks a missing initial value through its size, so the stored offset means nothing when the size
// is 0.
constexpr uint32_t kNoInitial = 0;

class Out {
public:
  // The argument's type sets the width written, which is why literals and size_t values are cast
  // at the calls. Bytes go out in the host's own order, so the documented layout assumes a
  // little-endian machine.
  template <typename T>
  void put(T v) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof v);
    std::memcpy(bytes.data() + at, &v, sizeof v);
  }
  void append(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  std::vector<uint8_t> bytes;
};

// Reads fields by byte offset without a range test of its own; the caller must have shown that the
// offset lies inside the data.
class In {
public:
  explicit In(const uint8_t* data) : data_(data) {}
  template <typename T>
  T get(size_t at) const {
    // Copied rather than read through a cast pointer because fields may be unaligned: with one
    // struct the function table starts at 162, and its first u32 lies at 170.
    T v;
    std::memcpy(&v, data_ + at, sizeof v);
    return v;
  }

private:
  const uint8_t* data_;
};

// Not derived from std::exception, so loadArchive needs a separate handler for it.
struct Failure {
  std::string why;
};

}  // namespace

std::vector<uint8_t> storeArchive(const CompiledShader& shader, const ShaderExtent& extent) {
  // This order is part of the format. The loader takes records one after another and derives their
  // owners from the member, global and local counts.
  std::vector<const ShaderVariable*> variables;
  for (uint32_t s = 0; s < extent.structCount; ++s)
    for (uint16_t m = 0; m < shader.structTypes[s]->memberCount; ++m) variables.push_back(&shader.structTypes[s]->members[m]);
  for (uint16_t g = 0; g < shader.globalCount; ++g) variables.push_back(&shader.globals[g]);
  for (uint16_t f = 0; f < shader.functionCount; ++f)
    for (uint16_t l = 0; l < shader.functions[f]->localCount; ++l) variables.push_back(&shader.functions[f]->locals[l]);

  // Code is packed function after function, so offsets in the archive can differ from codeOffset.
  // They are not stored; the loader recovers them by summing the lengths.
  Out code, data, strings;
  for (uint16_t f = 0; f < shader.functionCount; ++f)
    code.append(shader.code + shader.functions[f]->codeOffset, shader.functions[f]->codeLength);
  // Built apart from the output because the header, written first, needs the final sizes of data
  // and strings.
  Out table;
  for (const ShaderVariable* v : variables) {
    table.put(v->type);
    table.put(uint16_t(0));
    table.put(v->flags);
    table.put(v->arrayLength);
    // Taken before the append, so it is the start of this name. Names "a" and "uv" get offsets 0
    // and 2 and fill 5 bytes with their terminators.
    table.put(uint32_t(strings.bytes.size()));
    strings.append(v->name, std::strlen(v->name) + 1);
    table.put(uint32_t(v->initialValue ? data.bytes.size() : 0));
    table.put(uint32_t(v->initialValue ? v->size : kNoInitial));
    if (v->initialValue) data.append(v->initialValue, v->size);
  }

  Out out;
  out.append(kMagic, 4);
  out.put(kArchiveVersion);
  out.put(shader.entry);
  out.put(shader.functionCount);
  out.put(uint16_t(extent.structCount));
  out.put(shader.globalCount);
  out.put(uint16_t(0));
  out.put(shader.kind);
  for (int32_t b : shader.bindings) out.put(b);
  out.put(uint32_t(variables.size()));
  out.put(uint32_t(code.bytes.size()));
  out.put(uint32_t(data.bytes.size()));
  out.put(uint32_t(strings.bytes.size()));
  for (uint32_t s = 0; s < extent.structCount; ++s) out.put(shader.structTypes[s]->memberCount);
  for (uint16_t f = 0; f < shader.functionCount; ++f) {
    const ShaderFunction& fn = *shader.functions[f];
    out.put(fn.paramCount);
    out.put(fn.localCount);
    out.put(fn.nativeIndex);
    out.put(fn.result);
    out.put(fn.codeLength);
  }
  out.append(table.bytes.data(), table.bytes.size());
  out.append(code.bytes.data(), code.bytes.size());
  out.append(data.bytes.data(), data.bytes.size());
  out.append(strings.bytes.data(), strings.bytes.size());
  return out.bytes;
}

ArchiveResult loadArchive(const uint8_t* data, size_t size, std::unique_ptr<BuiltShader>& result, std::string& why) {
  // Cleared first, so the caller holds no old record after a failure.
  result.reset();
  // Compares only the bytes present: an input cut to "TP" passes here and is then reported as
  // Corrupt, not as a foreign file.
  if (!data || std::memcmp(data, kMagic, size < 4 ? size : 4) != 0) {
    why = "not a .pfrag archive (wrong magic)";
    return ArchiveResult::NotAnArchive;
  }
  try {
    if (size < kHeaderBytes) throw Failure{"the archive ends inside its header"};
    const In in(data);
    if (in.get<uint16_t>(4) != kArchiveVersion) throw Failure{"unknown archive version"};
    const int16_t entry = in.get<int16_t>(6);
    const uint16_t functionCount = in.get<uint16_t>(8), structCount = in.get<uint16_t>(10),
                   globalCount = in.get<uint16_t>(12);
    const uint32_t kind = in.get<uint32_t>(16);
    const uint32_t variableCount = in.get<uint32_t>(144), codeSize = in.get<uint32_t>(148),
                   dataSize = in.get<uint32_t>(152), stringSize = in.get<uint32_t>(156);
    // Summed in 64 bits so that large counts cannot wrap round to a plausible length.
    const uint64_t structsAt = kHeaderBytes, functionsAt = structsAt + uint64_t(structCount) * kStructBytes,
                   variablesAt = functionsAt + uint64_t(functionCount) * kFunctionBytes,
                   codeAt = variablesAt + uint64_t(variableCount) * kVariableBytes, dataAt = codeAt + codeSize,
                   stringsAt = dataAt + dataSize, end = stringsAt + stringSize;
    // Equality also refuses trailing bytes. From here on, each table and section is known to lie
    // inside the data.
    if (end != size) throw Failure{"the sizes in the header do not add up to the archive's length"};

    uint64_t expectedVariables = globalCount, expectedCode = 0;
    for (uint16_t s = 0; s < structCount; ++s) expectedVariables += in.get<uint16_t>(size_t(structsAt + s * kStructBytes));
    for (uint16_t f = 0; f < functionCount; ++f) {
      const size_t at = size_t(functionsAt + f * kFunctionBytes);
      // The split of the descriptors at begin() + params below relies on this.
      if (in.get<uint16_t>(at) > in.get<uint16_t>(at + 2)) throw Failure{"a function has more parameters than locals"};
      expectedVariables += in.get<uint16_t>(at + 2);
      expectedCode += in.get<uint32_t>(at + 8);
    }
    // Guarantees that the running index nextVariable never passes the end of the variable table.
    if (expectedVariables != variableCount) throw Failure{"the variable count does not match the tables"};
    if (expectedCode != codeSize) throw Failure{"the code size does not match the functions"};

    BytecodeWriter w;
    std::vector<uint64_t> structSizes;
    uint32_t nextVariable = 0;
    // One variable record, checked against the data, the strings and the struct types known so far.
    auto variable = [&](uint32_t knownStructs) {
      const size_t at = size_t(variablesAt + uint64_t(nextVariable++) * kVariableBytes);
      const int16_t type = in.get<int16_t>(at);
      const uint32_t flags = in.get<uint32_t>(at + 4), length = in.get<uint32_t>(at + 8),
                     nameAt = in.get<uint32_t>(at + 12), initialAt = in.get<uint32_t>(at + 16),
                     initialSize = in.get<uint32_t>(at + 20);
      uint64_t element = 0;
      if (type >= 0) {
        // A struct's members see only the structs before it, so a type cannot contain itself and
        // its size is already known.
        if (uint32_t(type) >= knownStructs) throw Failure{"a variable names a struct type that is not defined before it"};
        element = structSizes[size_t(type)];
      } else {
        element = basicTypeSize(type);
        if (element == 0) throw Failure{"a variable has an unknown type code"};
      }
      if (length > kMaxArrayLength) throw Failure{"an array is too long"};
      // Length 0 means no array and counts as one element. The product stays below 2^41, as struct
      // sizes are capped at 2^24 and lengths at 2^16.
      const uint64_t bytes = element * (length ? length : 1);
      if (bytes > kMaxValueSize) throw Failure{"a value is too large"};
      // The terminator has to lie inside the string section, because the name is passed on as a
      // plain C string.
      if (nameAt >= stringSize || !std::memchr(data + stringsAt + nameAt, 0, stringSize - nameAt))
        throw Failure{"a name lies outside the strings"};
      std::vector<uint8_t> initial;
      if (initialSize != kNoInitial) {
        if (initialSize != bytes) throw Failure{"an initial value does not have its variable's size"};
        if (uint64_t(initialAt) + initialSize > dataSize) throw Failure{"an initial value lies outside the data"};
        initial.assign(data + dataAt + initialAt, data + dataAt + initialAt + initialSize);
      }
      return VarDesc(type, reinterpret_cast<const char*>(data + stringsAt + nameAt), length, flags, std::move(initial));
    };
    for (uint16_t s = 0; s < structCount; ++s) {
      const uint16_t members = in.get<uint16_t>(size_t(structsAt + s * kStructBytes));
      std::vector<VarDesc> descs;
      uint64_t bytes = 0;
      for (uint16_t m = 0; m < members; ++m) {
        descs.push_back(variable(s));
        const VarDesc& d = descs.back();
        bytes += (d.type >= 0 ? structSizes[size_t(d.type)] : basicTypeSize(d.type)) * (d.arrayLength ? d.arrayLength : 1);
      }
      if (bytes > kMaxValueSize) throw Failure{"a struct type is too large"};
      // Pushed only after the members are read, and in step with addStruct, so an index means the
      // same struct in both.
      structSizes.push_back(bytes);
      w.addStruct(descs);
    }
    for (uint16_t g = 0; g < globalCount; ++g) w.addGlobal(variable(structCount));
    uint64_t codeOffset = 0;
    for (uint16_t f = 0; f < functionCount; ++f) {
      const size_t at = size_t(functionsAt + f * kFunctionBytes);
      const uint16_t params = in.get<uint16_t>(at), locals = in.get<uint16_t>(at + 2);
      const int16_t native = in.get<int16_t>(at + 4), resultType = in.get<int16_t>(at + 6);
      const uint32_t length = in.get<uint32_t>(at + 8);
      std::vector<VarDesc> descs;
      for (uint16_t l = 0; l < locals; ++l) descs.push_back(variable(structCount));
      if (native == kBytecodeFunction && length > 0) {
        w.beginFunction({descs.begin(), descs.begin() + params}, {descs.begin() + params, descs.end()});
        w.raw(data + codeAt + codeOffset, length);
        w.endFunction();
      } else {
        // Parameters are the only locals allowed here, since addNative receives a single list.
        if (length != 0 || locals != params) throw Failure{"a function without bytecode has code or locals"};
        w.addNative(native, descs, resultType);
      }
      codeOffset += length;
    }
    w.setEntry(entry);
    for (int b = 0; b < kBindingCount; ++b) w.bindGlobal(b, in.get<int32_t>(size_t(20 + 4 * b)));
    w.setKind(kind);
    std::unique_ptr<BuiltShader> shader = w.build();
    // Both checks run on the finished record before it is handed over, so result stays null if
    // either refuses it.
    if (const int32_t code = vmCompiledShaderVerify(shader->shader()); code != 0)
      throw Failure{std::string("the record is refused: ") + vmGetErrorString(uint32_t(code))};
    StructureCheckResult check{};
    if (!vmShaderStructureCheck(shader->shader(), shader->extent(), &check))
      throw Failure{std::string("the code is refused: ") + check.reason};
    result = std::move(shader);
    return ArchiveResult::Loaded;
  } catch (const Failure& f) {
    why = f.why;
  } catch (const std::exception& e) {
    why = e.what();
  }
  return ArchiveResult::Corrupt;
}

}  // namespace glslfront

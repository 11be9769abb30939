/*
 * Converts a compiled shader to a flat byte image and back. The layout is the counts, entry,
 * bindings and code size, then the structs, globals and functions with their variables, and the
 * code last. encode and decode must agree on the order and width of every field, as the image
 * carries no tags. decode rejects input that ends too soon but passes the values on as read, so
 * odd offsets and types reach whoever uses the shader.
 */
#include "glsl/shadervm/fuzz/FuzzShaderImage.h"

#include <cstring>

namespace shadervm {

namespace {

// A cursor that does not read past its input. A read that does not fit returns zero, leaves the
// position alone and sets failed for good, so callers can read several fields and test once.
class Reader {
public:
  Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
  template <typename T>
  T get() {
    T v{};
    if (at + sizeof v > size) {
      failed = true;
      return v;
    }
    std::memcpy(&v, data + at, sizeof v);
    at += sizeof v;
    return v;
  }
  // Takes 8 bytes in the order putVariable writes them. Names are not in the image, so all decoded
  // variables share one.
  ShaderVariable variable() {
    ShaderVariable v{};
    v.type = get<int16_t>();
    v.flags = get<uint8_t>();
    v.arrayLength = get<uint8_t>();
    v.size = get<uint16_t>();
    v.offset = get<uint16_t>();
    v.name = "v";
    return v;
  }
  const uint8_t* data;
  size_t size, at = 0;
  bool failed = false;
};

// The argument's type decides how many bytes are written, hence the casts at the calls; memcpy
// allows any alignment.
template <typename T>
void put(std::vector<uint8_t>& out, T v) {
  const size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

void putVariable(std::vector<uint8_t>& out, const ShaderVariable& v) {
  put(out, v.type);
  put(out, uint8_t(v.flags));
  put(out, uint8_t(v.arrayLength));
  put(out, uint16_t(v.size));
  put(out, uint16_t(v.offset));
}

}  // namespace

std::unique_ptr<FuzzShaderImage> FuzzShaderImage::decode(const uint8_t* data, size_t size) {
  Reader r(data, size);
  std::unique_ptr<FuzzShaderImage> image(new FuzzShaderImage);
  FuzzShaderImage& s = *image;
  // Separate declarators are evaluated left to right, which keeps these reads in the order of the
  // bytes.
  const uint8_t functionCount = r.get<uint8_t>(), globalCount = r.get<uint8_t>(), structCount = r.get<uint8_t>();
  const int8_t entry = r.get<int8_t>();
  int8_t bindings[kBindingCount];
  for (int8_t& b : bindings) b = r.get<int8_t>();
  const uint16_t codeSize = r.get<uint16_t>();
  for (int i = 0; i < structCount && !r.failed; ++i) {
    ShaderStructType st{};
    st.size = r.get<uint16_t>();
    st.memberCount = r.get<uint8_t>();
    std::vector<ShaderVariable>& members = s.tables.emplace_back();
    for (int m = 0; m < st.memberCount; ++m) members.push_back(r.variable());
    // Taken after the last push_back, since growth would move the elements.
    st.members = members.empty() ? nullptr : members.data();
    s.structs.push_back(st);
  }
  // No test of failed is needed here: the count is at most 255, and a short input is rejected
  // below.
  for (int i = 0; i < globalCount; ++i) s.globals.push_back(r.variable());
  for (int i = 0; i < functionCount && !r.failed; ++i) {
    ShaderFunction f{};
    f.paramCount = r.get<uint8_t>();
    f.localCount = r.get<uint8_t>();
    f.codeOffset = r.get<uint16_t>();
    f.codeLength = r.get<uint16_t>();
    f.nativeIndex = r.get<int8_t>();
    f.result = r.get<int8_t>();
    std::vector<ShaderVariable>& locals = s.tables.emplace_back();
    for (int l = 0; l < f.localCount; ++l) locals.push_back(r.variable());
    f.locals = locals.empty() ? nullptr : locals.data();
    s.functions.push_back(f);
  }
  // The position never exceeds the size, so the subtraction cannot wrap. Bytes after the code are
  // ignored.
  if (r.failed || r.size - r.at < codeSize) return nullptr;
  s.code.assign(data + r.at, data + r.at + codeSize);
  // Pointers are collected only once both vectors are full, because a later push_back could move
  // the elements they point to.
  for (const ShaderStructType& st : s.structs) s.structTable.push_back(&st);
  for (const ShaderFunction& f : s.functions) s.functionTable.push_back(&f);
  CompiledShader& h = s.header;
  h.version = kShaderFormatVersion;
  h.entry = entry;
  h.functionCount = functionCount;
  h.functions = s.functionTable.empty() ? nullptr : s.functionTable.data();
  h.structTypes = s.structTable.empty() ? nullptr : s.structTable.data();
  h.code = s.code.empty() ? nullptr : s.code.data();
  h.globalCount = globalCount;
  h.globals = s.globals.empty() ? nullptr : s.globals.data();
  // Widening from int8_t keeps the sign, so a stored 0xFF becomes -1.
  for (int b = 0; b < kBindingCount; ++b) h.bindings[b] = bindings[b];
  return image;
}

// Counts must fit a byte: 256 functions would be stored as 0 with their records still following.
// The struct count and code size come from extent.
std::vector<uint8_t> FuzzShaderImage::encode(const CompiledShader& h, const ShaderExtent& extent) {
  std::vector<uint8_t> out;
  put(out, uint8_t(h.functionCount));
  put(out, uint8_t(h.globalCount));
  put(out, uint8_t(extent.structCount));
  put(out, int8_t(h.entry));
  for (int32_t b : h.bindings) put(out, int8_t(b));
  put(out, uint16_t(extent.codeSize));
  for (uint32_t i = 0; i < extent.structCount; ++i) {
    const ShaderStructType& st = *h.structTypes[i];
    put(out, uint16_t(st.size));
    put(out, uint8_t(st.memberCount));
    for (int m = 0; m < st.memberCount; ++m) putVariable(out, st.members[m]);
  }
  for (int i = 0; i < h.globalCount; ++i) putVariable(out, h.globals[i]);
  for (int i = 0; i < h.functionCount; ++i) {
    const ShaderFunction& f = *h.functions[i];
    put(out, uint8_t(f.paramCount));
    put(out, uint8_t(f.localCount));
    put(out, uint16_t(f.codeOffset));
    put(out, uint16_t(f.codeLength));
    put(out, int8_t(f.nativeIndex));
    put(out, int8_t(f.result));
    for (int l = 0; l < f.localCount; ++l) putVariable(out, f.locals[l]);
  }
  out.insert(out.end(), h.code, h.code + extent.codeSize);
  return out;
}

}  // namespace shadervm

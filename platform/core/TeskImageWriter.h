// The interfaces of an image-writer plug-in that the output and image-format
// settings use. The output options hold one interface of the writer; the
// settings reach the others through its plug-in's getInterface.
#pragma once
#include "framework/base/CharString.h"
#include "framework/base/PluginBase.h"

#include <cstdint>

namespace TUtils {

constexpr PluginInterfaceId EXT_IMAGE_WRITER_RENDER_ELEMENTS = 2007101701;
constexpr PluginInterfaceId EXT_IMAGE_WRITER_EXR = 2007020801;
constexpr PluginInterfaceId EXT_IMAGE_WRITER_PNG = 2007111501;
constexpr PluginInterfaceId EXT_IMAGE_WRITER_JPEG = 2007111505;
constexpr PluginInterfaceId EXT_IMAGE_WRITER_TIFF = 2008012306;
constexpr PluginInterfaceId EXT_IMAGE_WRITER_SGI = 2010050702;
constexpr PluginInterfaceId EXT_IMAGE_WRITER_TGA = 2010110901;

// How render-element files are named.
class ImageWriterRenderElements : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_IMAGE_WRITER_RENDER_ELEMENTS; }
  virtual void setSeparator(char separator) = 0;
  virtual void setFramePadding(int padding) = 0;
  virtual void setSeparateFolders(int on) = 0;
};

// The camera as the EXR header carries it. The matrix rows are the camera's
// first axis, its third axis, its second axis negated, and its position.
struct EXRCameraHeader {
  uint8_t valid = 0;
  float matrix[16] = {};
  int32_t projection = 0;
  float filmWidth = 0;
  float fov = 0;  // degrees
  float focalDistance = 0;
  float aperture = 0;
  float pixelAspect = 0;
  float clipNear = 0;
  float clipFar = 0;
  float focalLength = 0;
  float fNumber = 0;
};

class ImageWriterEXR : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_IMAGE_WRITER_EXR; }
  virtual void setCompression(int compression) = 0;
  virtual void setBitsPerChannel(int bits) = 0;
  virtual void setExtraAttributes(const CharString* attributes) = 0;
  virtual void setCameraHeader(const EXRCameraHeader* header) = 0;
};

class ImageWriterPNG : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_IMAGE_WRITER_PNG; }
  virtual void setCompression(int compression) = 0;
  virtual void setBitsPerChannel(int bits) = 0;
};

class ImageWriterJPEG : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_IMAGE_WRITER_JPEG; }
  virtual void setQuality(int quality) = 0;
};

class ImageWriterTIFF : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_IMAGE_WRITER_TIFF; }
  virtual void setBitsPerChannel(int bits) = 0;
};

class ImageWriterSGI : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_IMAGE_WRITER_SGI; }
  virtual void setBitsPerChannel(int bits) = 0;
};

class ImageWriterTGA : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_IMAGE_WRITER_TGA; }
  virtual void setCompression(int compression) = 0;
};

}  // namespace TUtils

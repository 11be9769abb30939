// Work an object leaves for the end of a load: the loader runs each callback
// once, after every object of the file is loaded and its references are set.
#pragma once

class ILoad;

class PostLoadCallback {
public:
  virtual void proc(ILoad* iload) = 0;
  virtual int Priority() { return 5; }

protected:
  ~PostLoadCallback() = default;
};

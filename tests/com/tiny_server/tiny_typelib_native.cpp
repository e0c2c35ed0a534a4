// The tiny server's type library on the native target, exported for the emulated LoadTypeLib (TYPELIB 1).
#include "qp/com/server.h"
#include "tiny.h"
#include "typelib.h"

QP_COM_EXPORT const winsim::TypeLibDescription* WinsimTypeLibrary(int index) {
  return index == 1 ? &tiny::kLibrary : nullptr;
}

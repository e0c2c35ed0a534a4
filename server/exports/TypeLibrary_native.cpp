// The library's type library on the native target, described from the same identity as the IDL.
#include "qp/com/server.h"
#include "quillpost/NativeTypeLibrary.h"
#include "quillpost/QuillpostOE_TLB.h"

QP_COM_EXPORT const winsim::TypeLibDescription* WinsimTypeLibrary(int index) {
  using namespace quillpost::identity;
  return quillpost::NativeTypeLibrary<QuillpostOEIdentity, IQuillpostOEClassIdentity,
                                      QuillpostOEClassIdentity>::Resource(index);
}

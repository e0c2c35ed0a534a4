// The example's type library on the native target, described from the identity in its IDL.
#include "QuillpostWordCount_TLB.h"
#include "qp/com/server.h"
#include "quillpost/NativeTypeLibrary.h"

QP_COM_EXPORT const winsim::TypeLibDescription* WinsimTypeLibrary(int index) {
  using namespace quillpost::identity;
  return quillpost::NativeTypeLibrary<QuillpostWordCountIdentity, IWordCountClassIdentity,
                                      WordCountClassIdentity>::Resource(index);
}

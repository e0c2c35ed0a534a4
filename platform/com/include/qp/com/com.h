// All of qp::com, for code that uses most of it.
#pragma once

#include "qp/com/com_ptr.h"
#include "qp/com/connection_point.h"
#include "qp/com/dispatch.h"
#include "qp/com/event_sink.h"
#include "qp/com/factory.h"
#include "qp/com/object.h"
#include "qp/com/registration.h"
#include "qp/com/result.h"
#include "qp/com/server.h"
#include "qp/com/strings.h"
#include "qp/com/unique.h"
#include "qp/com/variant.h"

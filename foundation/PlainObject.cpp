/*
 * Defines the virtual destructor once, outside the class body.
 */
#include "PlainObject.h"

CPlainObject::~CPlainObject() = default;

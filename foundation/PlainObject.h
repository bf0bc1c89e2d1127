// Root of the field-less tool objects: its only virtual operation is the
// destructor.
#pragma once

class CPlainObject {
public:
    CPlainObject() = default;
    virtual ~CPlainObject();
};

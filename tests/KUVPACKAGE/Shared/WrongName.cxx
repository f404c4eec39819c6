// Compiled on its own by the tests of the schema's names (tests/CMakeLists.txt): with no case set
// it names a real field and builds; each case names a field or a table the schema does not have,
// and must stop the build.
#include "FieldAccess.h"

int ReadOne(TTableOf<Tbl::Alarm> &alarm)
{
#if defined(KUV_WRONG_FIELD)
    return FieldAccess::Int(alarm, Tbl::Alarm::Omschrijvin);
#elif defined(KUV_WRONG_TABLE)
    return FieldAccess::Int(alarm, Tbl::Alarmm::Omschrijving);
#elif defined(KUV_FIELD_OF_ANOTHER_TABLE)
    return FieldAccess::Int(alarm, Tbl::Lokatie::Omschrijving);
#else
    return FieldAccess::Int(alarm, Tbl::Alarm::Omschrijving);
#endif
}

// Qt WebEngine's own code deletes some of its objects through a type of
// another size. That is not ours and cannot be fixed from here, and
// AddressSanitizer would stop every test that closes a web view, so this
// executable skips the size check of deletes. (Its allocations kept to the
// end are in scripts/lsan.supp.)

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

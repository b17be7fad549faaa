# Key texts of the encrypted data files, as build settings. Each file is
# encrypted under the first bytes of its text's UTF-16LE form, so the
# defaults must stay the texts that files already on disk were written
# under; a build with other texts cannot read those files.
set(LOBBYSTORE_AD_INDEX_KEY "Qm4Tz8Lr2Hv6Wx0J" CACHE STRING
    "Key text of files encrypted in place (first 8 characters are used)")
set(LOBBYSTORE_SI_RECORD_KEY "Nb7Yc3Fk9Gs5Pd1U" CACHE STRING
    "Key text of the record queue SIStorg.dat (first 8 characters are used)")
set(LOBBYSTORE_AS_FILE_KEY "Ej2Wn6Rq0Vt4Mz8" CACHE STRING
    "Key text of chn.as and eng.as (the first 15 bytes of its UTF-16LE form are used)")

foreach(key AD_INDEX SI_RECORD AS_FILE)
  set(text "${LOBBYSTORE_${key}_KEY}")
  string(LENGTH "${text}" length)
  if(NOT text MATCHES "^[ -~]+$" OR length LESS 8)
    message(FATAL_ERROR
      "LOBBYSTORE_${key}_KEY must be at least 8 printable ASCII characters")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(LOBBYSTORE_${key}_KEY_LITERAL "${text}")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/key_texts.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/crypted/key_texts.h @ONLY)

# The translation table: app/shared/l10n/<lang>.tsv become constant C++ at build time.
# English (en.tsv) holds every key; any other <lang>.tsv found here is built in, so a new
# language is a new file and a re-run of CMake, nothing else.
set(L10N_DIR ${CMAKE_CURRENT_SOURCE_DIR}/shared/l10n)
set(L10N_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated/l10n)
file(GLOB L10N_TRANSLATIONS CONFIGURE_DEPENDS ${L10N_DIR}/*.tsv)
list(REMOVE_ITEM L10N_TRANSLATIONS ${L10N_DIR}/en.tsv)
list(SORT L10N_TRANSLATIONS)

# The accessors depend on English alone, so adding a language recompiles no view.
add_custom_command(
  OUTPUT ${L10N_OUT}/app_localizations_accessors.inc ${L10N_OUT}/app_localizations_accessor_list.inc
  COMMAND l10n_gen accessors ${L10N_OUT}/app_localizations_accessors.inc
          ${L10N_OUT}/app_localizations_accessor_list.inc ${L10N_DIR}/en.tsv
  DEPENDS l10n_gen ${L10N_DIR}/en.tsv
  COMMENT "Generating the accessors of AppLocalizations"
  VERBATIM)
add_custom_command(
  OUTPUT ${L10N_OUT}/translation_table_data.inc
  COMMAND l10n_gen table ${L10N_OUT}/translation_table_data.inc ${L10N_DIR}/en.tsv ${L10N_TRANSLATIONS}
  DEPENDS l10n_gen ${L10N_DIR}/en.tsv ${L10N_TRANSLATIONS}
  COMMENT "Generating the translation table"
  VERBATIM)
target_sources(App PRIVATE
  ${L10N_OUT}/app_localizations_accessors.inc
  ${L10N_OUT}/app_localizations_accessor_list.inc
  ${L10N_OUT}/translation_table_data.inc)

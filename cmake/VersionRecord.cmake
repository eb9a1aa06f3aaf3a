# The program's version record, in one place: the Qt window's name and version, the About box
# and the Windows version resource are all filled in from these.
set(ZELBRIN_PRODUCT_NAME "Zelbrin")
set(ZELBRIN_INTERNAL_NAME "zelbrin")
# 1.0.2 is shown as 1.00.0002: minor in two digits, patch in four.
string(LENGTH "${PROJECT_VERSION_MINOR}" minorDigits)
string(LENGTH "${PROJECT_VERSION_PATCH}" patchDigits)
math(EXPR minorPad "2 - ${minorDigits}")
math(EXPR patchPad "4 - ${patchDigits}")
string(REPEAT "0" ${minorPad} minorZeros)
string(REPEAT "0" ${patchPad} patchZeros)
set(ZELBRIN_VERSION_TEXT
    "${PROJECT_VERSION_MAJOR}.${minorZeros}${PROJECT_VERSION_MINOR}.${patchZeros}${PROJECT_VERSION_PATCH}")
set(ZELBRIN_WEB_ADDRESS "https://example.org/zelbrin"
    CACHE STRING "The web address the viewer's About box shows")

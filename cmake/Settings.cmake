# Build settings: everything the native program knows about its deployment is fixed here,
# at build time. Nothing is read from disk or the environment at run time.

set(QUORVANE_VERSION "${PROJECT_VERSION}" CACHE STRING
  "Version compiled into the program; must parse as a semantic version")
set(QUORVANE_SERVICE_URL "http://localhost:3000" CACHE STRING
  "Base URL of the News-agent service that /api/... requests are forwarded to")
set(QUORVANE_UPDATE_HOST "releases.quorvane.app" CACHE STRING
  "Host of the release bucket that serves the update manifest over HTTPS")
set(QUORVANE_UPDATE_ENDPOINT
  "https://${QUORVANE_UPDATE_HOST}/quorvane/releases/latest/quorvane-latest.json" CACHE STRING
  "Full update manifest URL; derived from QUORVANE_UPDATE_HOST unless set (tests point it at loopback)")
set(QUORVANE_UPDATE_MAX_PACKAGE_BYTES 1073741824 CACHE STRING
  "Largest update package the updater downloads (it is held in memory); it may unpack to 4 times this")
set(QUORVANE_UPDATE_ALLOW_INSECURE OFF CACHE BOOL
  "Permit a non-HTTPS update endpoint (test builds only)")
# Base64 of the Minisign public key file that release packages are signed with. The secret
# key belongs to the release process and is never committed.
set(QUORVANE_UPDATE_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgN0I5RDcxMjJGRjNEMjBDQQpSV1RLSUQzL0luR2RlOFZNdERkVmpybVc1VmRGbjVLMHc2VWQ1eWpkT3JhUk1zN0k4dlVxYWQwUAo="
  CACHE STRING "Base64 of the Minisign public key file for update packages")
set(QUORVANE_WEB_DIR "${CMAKE_SOURCE_DIR}/client/dist" CACHE PATH
  "The Client UI's static export folder, embedded into the program")
option(QUORVANE_AUTOMATION "Test builds: allow WebKitWebDriver to drive the window (--automation)" OFF)
option(QUORVANE_WERROR "Treat warnings as errors" OFF)

# Deployment settings: fixed per build, compiled into app/deploy_settings.h.
# Override any of them with -D<NAME>=<value> when configuring a deployment build.
# Lists are separated by ";".

set(PENVIRA_CLOUD_BACKEND_URLS "https://api.penvira.example;https://api2.penvira.example"
    CACHE STRING "Hosted backend origins, best first (HTTPS)")
# Plain HTTP is accepted for loopback origins only, and only by development builds, which
# alone have these candidates (see PENVIRA_DEVELOPMENT_BUILD below).
set(PENVIRA_LOCAL_BACKEND_URLS "http://localhost:3006;http://127.0.0.1:3006"
    CACHE STRING "Development backend origins, tried after the hosted ones (development builds only)")
# Address of the machine that serves the development backend: replaces its loopback host name
# in image references, so other machines on the network can load them.
set(PENVIRA_DEV_NETWORK_ADDRESS "127.0.0.1" CACHE STRING "Network address of the development machine")
# Empty: the driver location reports go to the second hosted origin.
set(PENVIRA_DRIVER_LOCATION_URL "" CACHE STRING "Origin of the driver location reports (HTTPS, or loopback HTTP)")
set(PENVIRA_STORAGE_PUBLIC_ORIGIN "https://storage.penvira.example" CACHE STRING "Object storage public endpoint")
set(PENVIRA_STORAGE_BROWSER_ORIGIN "https://storage-browser.penvira.example" CACHE STRING "Object storage browser endpoint")
set(PENVIRA_UPLOADS_BUCKET "penvira-uploads" CACHE STRING "Bucket of uploaded images")
set(PENVIRA_BUSINESS_UPLOADS_BUCKET "penvira-business-uploads" CACHE STRING "Bucket of the businesses' uploads")
# Hosts that chat messages stored before the move to the current backend may still name; an
# attachment address holding one of these texts is moved onto the backend. Matched anywhere.
set(PENVIRA_LEGACY_IMAGE_HOSTS "localhost;127.0.0.1;192.168.1.;10.0.2.2;old-api.penvira.example;old-api2.penvira.example"
    CACHE STRING "Old hosts of chat pictures")
set(PENVIRA_LEGACY_PDF_HOSTS "localhost;192.168.1;10.0.2.2" CACHE STRING "Old hosts of chat documents")
set(PENVIRA_ACCOUNT_PICTURE_ORIGIN "https://pictures.accounts.example" CACHE STRING "Host of account pictures")

set(PENVIRA_FIREBASE_API_KEY "" CACHE STRING "Push messaging: API key")
set(PENVIRA_FIREBASE_APP_ID "" CACHE STRING "Push messaging: application id")
set(PENVIRA_FIREBASE_SENDER_ID "" CACHE STRING "Push messaging: messaging sender id")
set(PENVIRA_FIREBASE_PROJECT_ID "" CACHE STRING "Push messaging: project id")
set(PENVIRA_FIREBASE_STORAGE_BUCKET "" CACHE STRING "Push messaging: storage bucket")
set(PENVIRA_BUNDLE_ID "com.penvira.ravevidi" CACHE STRING "Application identifier")

# Web sign-in with Google (authorization-code flow in the system browser). The redirect page on
# the maker's web site hands code and state on to the "penvira-business:" scheme.
set(PENVIRA_OAUTH_CLIENT_ID "penvira-ravevidi-desktop.apps.googleusercontent.com"
    CACHE STRING "Web sign-in: OAuth client id of the web application")
set(PENVIRA_OAUTH_AUTHORIZATION_ENDPOINT "https://accounts.google.com/o/oauth2/v2/auth"
    CACHE STRING "Web sign-in: the provider's authorization endpoint (HTTPS)")
set(PENVIRA_OAUTH_REDIRECT_URI "https://www.penvira.example/auth/google-business-callback"
    CACHE STRING "Web sign-in: the redirect page (HTTPS)")
# The registration's legal pages.
set(PENVIRA_TERMS_URL "https://www.penvira.example/us/us_legal_app#ravevidi_terms"
    CACHE STRING "Terms page for businesses")
set(PENVIRA_PRIVACY_URL "https://www.penvira.example/us/us_legal_app#ravevidi_privacy"
    CACHE STRING "Privacy page for businesses")
# The platform's web site: its legal and help pages open from the app settings.
set(PENVIRA_WEB_ORIGIN "https://www.penvira.example" CACHE STRING "Origin of the platform's web pages (HTTPS)")
# The contact details the driver registration's legal sheets show: the operator's mailboxes
# (<name>@<domain>), its emergency line and its postal address (four lines).
set(PENVIRA_CONTACT_EMAIL_DOMAIN "penvira.example" CACHE STRING "Domain of the operator's contact mailboxes")
set(PENVIRA_EMERGENCY_HOTLINE "+1 (800) 555-0199" CACHE STRING "The operator's emergency hotline")
set(PENVIRA_OFFICE_ADDRESS "Penvira Inc.;100 Example Street;San Francisco, CA 94105;United States"
    CACHE STRING "The operator's postal address: company, street, city with state and ZIP, country")
# Development builds (Debug by default; scripts/run.sh and scripts/test.sh turn it on) may reach
# outside services on this machine over plain HTTP, so the development server and the tests'
# fake server can stand in for them. Only they have the loopback backend candidates and send a
# session token to a plain-HTTP origin; a deployment build (Release) has neither.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(PENVIRA_DEVELOPMENT_BUILD_DEFAULT ON)
else()
  set(PENVIRA_DEVELOPMENT_BUILD_DEFAULT OFF)
endif()
option(PENVIRA_DEVELOPMENT_BUILD "Outside services may be on loopback over plain HTTP" ${PENVIRA_DEVELOPMENT_BUILD_DEFAULT})
set(PENVIRA_IBAN_SERVICE_URL "https://iban-validation.example"
    CACHE STRING "IBAN validation service answering bank name and BIC (HTTPS; loopback only in development builds)")
# Address search (Nominatim's search protocol) for the delivery points the map places.
set(PENVIRA_GEOCODING_SERVICE_URL "https://geocoding.penvira.example"
    CACHE STRING "Geocoding service answering address searches (HTTPS; loopback only in development builds)")
# Road routes (OSRM's route protocol) for the auction sheet's distance, the route preview and
# the navigation.
set(PENVIRA_ROUTING_SERVICE_URL "https://routing.penvira.example"
    CACHE STRING "Routing service answering road routes (HTTPS; loopback only in development builds)")
# Where the driver's map looks before the first position fix.
set(PENVIRA_MAP_DEFAULT_LATITUDE "52.520008" CACHE STRING "Latitude of the driver map's centre before a position is known")
set(PENVIRA_MAP_DEFAULT_LONGITUDE "13.404954" CACHE STRING "Longitude of the driver map's centre before a position is known")
# The store address a driver's order shows as its pickup when it names no pickup street and an
# item is named "apple"; empty (the default) turns that rule off.
set(PENVIRA_FIXED_SHOP_ADDRESS "" CACHE STRING "Fixed pickup address of the apple store (empty: off)")
# Domain of the e-mail address sent for a merchant whose profile has none, when a payment
# method is saved ("<user name>@<domain>").
set(PENVIRA_GENERATED_EMAIL_DOMAIN "penvira.app" CACHE STRING "Domain of generated account e-mail addresses")
if(PENVIRA_DEVELOPMENT_BUILD)
  set(PENVIRA_DEVELOPMENT_BUILD_CPP true)
else()
  set(PENVIRA_DEVELOPMENT_BUILD_CPP false)
endif()

# Raster map tiles: the service's origin ({s} stands for a subdomain) and the path of each style
# ({z}/{x}/{y} the tile, {r} "@2x" on high-density screens).
set(PENVIRA_MAP_TILE_ORIGIN "https://{s}.basemaps.penvira.example" CACHE STRING "Map tile service origin")
set(PENVIRA_MAP_TILE_SUBDOMAINS "a;b;c;d" CACHE STRING "Map tile service subdomains")
set(PENVIRA_MAP_LIGHT_STYLE "/rastertiles/voyager/{z}/{x}/{y}{r}.png" CACHE STRING "Map tiles, light style")
set(PENVIRA_MAP_DARK_STYLE "/dark_all/{z}/{x}/{y}{r}.png" CACHE STRING "Map tiles, dark style")

# The web directions page a driver's map-app hand-over falls back on when no Google Maps app
# can open the trip ("/maps/dir/?api=1&destination=..." under this origin).
set(PENVIRA_MAP_DIRECTIONS_WEB_ORIGIN "https://www.google.com"
    CACHE STRING "Origin of the web directions page for the map-app hand-over (HTTPS)")

set(PENVIRA_AI_SERVICE_URL "https://generativelanguage.googleapis.com"
    CACHE STRING "Generative-AI service for the document and face check (HTTPS)")
# The AI service key is never part of the build: it is read from this environment variable at run time.
set(PENVIRA_AI_KEY_ENV "PENVIRA_AI_KEY" CACHE STRING "Environment variable holding the AI service key")

function(penvira_cpp_string_list out)
  set(items "")
  foreach(item IN LISTS ARGN)
    string(APPEND items "\"${item}\", ")
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()
penvira_cpp_string_list(PENVIRA_CLOUD_BACKEND_URLS_CPP ${PENVIRA_CLOUD_BACKEND_URLS})
if(PENVIRA_DEVELOPMENT_BUILD)
  set(PENVIRA_LOCAL_BACKEND_URLS_BUILT ${PENVIRA_LOCAL_BACKEND_URLS})
else()
  set(PENVIRA_LOCAL_BACKEND_URLS_BUILT "")
endif()
list(LENGTH PENVIRA_LOCAL_BACKEND_URLS_BUILT PENVIRA_LOCAL_BACKEND_URL_COUNT)
penvira_cpp_string_list(PENVIRA_LOCAL_BACKEND_URLS_CPP ${PENVIRA_LOCAL_BACKEND_URLS_BUILT})
penvira_cpp_string_list(PENVIRA_MAP_TILE_SUBDOMAINS_CPP ${PENVIRA_MAP_TILE_SUBDOMAINS})
penvira_cpp_string_list(PENVIRA_OFFICE_ADDRESS_CPP ${PENVIRA_OFFICE_ADDRESS})
penvira_cpp_string_list(PENVIRA_LEGACY_IMAGE_HOSTS_CPP ${PENVIRA_LEGACY_IMAGE_HOSTS})
penvira_cpp_string_list(PENVIRA_LEGACY_PDF_HOSTS_CPP ${PENVIRA_LEGACY_PDF_HOSTS})

/* Registration data of the control: the identities under which hosts built for the
 * component-object form of the control know it. On this system the library is found
 * through its pkg-config file and CMake package instead of a registry; these values stay
 * so that hosts, logs and tools can name the control as its peers do. Usable from C and
 * C++. */
#ifndef RPCCTL_REGISTRATION_H
#define RPCCTL_REGISTRATION_H

#define RPCCTL_CONTROL_CLSID "{D69B81C7-B3ED-4DE8-A436-51AF8E5EC45B}"
#define RPCCTL_CONTROL_PROGID "ComponentObject.ComponentObjectCtrl.1"
#define RPCCTL_PROPPAGE_PROGID "ComponentObject.ComponentObjectPropPage.1"
#define RPCCTL_TYPELIB_ID "{6F8F7C6F-EF13-42F2-A046-4B0C6BD72D4D}"
#define RPCCTL_DISPATCH_IID "{10D709FF-E77B-4727-A4B2-D7D28F1C644E}"
#define RPCCTL_EVENTS_IID "{A9E7604A-7F11-46D7-BD6E-A3079CA8123C}"
#define RPCCTL_THREADING_MODEL "Apartment"

#define RPCCTL_CONTROL_CLASS "CComponentObjectCtrl"
#define RPCCTL_PROPPAGE_CLASS "CComponentObjectPropPage"
#define RPCCTL_TYPELIB_NAME "ComponentObjectLib"
#define RPCCTL_DISPATCH_INTERFACE "_DComponentObject"
#define RPCCTL_EVENTS_INTERFACE "_DComponentObjectEvents"

/* Names and captions. */
#define RPCCTL_TYPE_NAME "rpcctl Control" /* string resource RPCCTL_TYPE_NAME_RESOURCE */
#define RPCCTL_PROPPAGE_NAME "rpcctl Control Property Page"
#define RPCCTL_PROPPAGE_CAPTION "General"
#define RPCCTL_ABOUT_TITLE "About ComponentObject Control"
#define RPCCTL_ABOUT_TEXT "rpcctl Control, Version 1.0"
#define RPCCTL_PROPPAGE_TEXT "ONDREL ComponentObject Control, Version 1.0"

/* Component categories the control is registered in. */
#define RPCCTL_CATEGORY_SAFE_FOR_SCRIPTING "Controls that are safely scriptable"
#define RPCCTL_CATID_SAFE_FOR_SCRIPTING "{7DD95801-9882-11CF-9FA9-00AA006C42C4}"
#define RPCCTL_CATEGORY_SAFE_FOR_INITIALIZING "Controls safely initializable from persistent data"
#define RPCCTL_CATID_SAFE_FOR_INITIALIZING "{7DD95802-9882-11CF-9FA9-00AA006C42C4}"

enum rpcctl_registration {
  RPCCTL_TYPELIB_VERSION_MAJOR = 1,
  RPCCTL_TYPELIB_VERSION_MINOR = 0,
  RPCCTL_TYPE_NAME_RESOURCE = 1,
  RPCCTL_INSERTABLE = 1,

  /* Miscellaneous status flags. */
  RPCCTL_MISC_RECOMPOSE_ON_RESIZE = 0x1,
  RPCCTL_MISC_CANT_LINK_INSIDE = 0x10,
  RPCCTL_MISC_INSIDE_OUT = 0x80,
  RPCCTL_MISC_ACTIVATE_WHEN_VISIBLE = 0x100,
  RPCCTL_MISC_SET_CLIENT_SITE_FIRST = 0x20000,
  RPCCTL_MISC_STATUS = 131473 /* the five flags above */
};

#endif

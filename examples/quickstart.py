"""A first look at talvo: import the module."""

import talvo

print("talvo loaded from", talvo.__file__)

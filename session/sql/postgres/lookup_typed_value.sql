{value}

<?php
// Shared page head: every page sets $title before including this file.
$title = $title ?? 'Demo';
?><!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title><?= htmlspecialchars($title) ?></title>
<link rel="stylesheet" href="css/style.css">
</head>
<body>
<header>
  <img src="img/logo.png" alt="" width="32" height="32">
  <nav><a href="index.php">Home</a> | <a href="guestbook.php">Guest book</a> | <a href="about.php">About</a></nav>
</header>
<main>
